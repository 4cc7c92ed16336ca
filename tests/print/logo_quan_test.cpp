// The store logo against the template in use: which one wins, and what is stored.
#include <QTest>

#include "print/logo_quan.h"
#include "print/mau_hoa_don.h"
#include "test_registry.h"

namespace {

std::optional<QString> mauCoLogo(const QString& logo, bool shown) {
  MauHoaDon m = MauHoaDon::macDinh();
  m.logo = logo;
  m.tim("logo")->hien = shown;
  return m.sangJson();
}

}  // namespace

class LogoQuanTest : public QObject {
  Q_OBJECT

 private slots:
  void storeLogoAgainstTheTemplate_data() {
    QTest::addColumn<std::optional<QString>>("mau");
    QTest::addColumn<std::optional<QString>>("logoQuan");
    QTest::addColumn<std::optional<QString>>("luuLogo");
    QTest::addColumn<bool>("luuMau");
    QTest::addColumn<QString>("logoSau");
    QTest::addColumn<bool>("hienSau");
    const std::optional<QString> none;
    // No template stored yet (the default one) and a store logo: the logo goes in and shows.
    QTest::newRow("default template takes the store logo") << none << std::optional<QString>("QUJD") << none << true
                                                           << "QUJD" << true;
    QTest::newRow("absent store logo, template logo kept") << mauCoLogo("QUJD", true) << none
                                                           << std::optional<QString>("QUJD") << false << "QUJD" << true;
    QTest::newRow("absent store logo, no template logo") << mauCoLogo("", false) << none << none << false << "" << false;
    QTest::newRow("same logo: nothing") << mauCoLogo("QUJD", false) << std::optional<QString>("QUJD") << none << false
                                        << "QUJD" << false;
    QTest::newRow("empty store logo removes it") << mauCoLogo("QUJD", true) << std::optional<QString>("") << none << true
                                                 << "" << false;
    QTest::newRow("other store logo replaces it") << mauCoLogo("QUJD", false) << std::optional<QString>("WFla") << none
                                                  << true << "WFla" << true;
  }
  void storeLogoAgainstTheTemplate() {
    QFETCH(std::optional<QString>, mau);
    QFETCH(std::optional<QString>, logoQuan);
    QFETCH(std::optional<QString>, luuLogo);
    QFETCH(bool, luuMau);
    QFETCH(QString, logoSau);
    QFETCH(bool, hienSau);
    const logo_quan::KetQua r = logo_quan::apDung(mau, logoQuan);
    QCOMPARE(r.luuLogo, luuLogo);
    QCOMPARE(r.luuMau, luuMau);
    if (!luuMau) QCOMPARE(r.mau, mau);  // untouched text
    const MauHoaDon after = MauHoaDon::tuJson(r.mau);
    QCOMPARE(after.logo, logoSau);
    QCOMPARE(after.tim("logo")->hien, hienSau);
  }
};
VP_TEST(LogoQuanTest)

#include "logo_quan_test.moc"
