// The store logo against the template in use: which one wins, and what is stored.
#include <QBuffer>
#include <QImage>
#include <QTest>

#include "print/logo_quan.h"
#include "print/mau_hoa_don.h"
#include "test_registry.h"

namespace {

// A PNG logo of that size as its Base64 text.
QString png(int w, int h, QRgb colour) {
  // Format_Mono keeps one bit per pixel with its colours in a two-entry table, so even the 1 x
  // 100000 picture below stays small. Filling with index 0 paints the whole picture in the given
  // colour.
  QImage img(w, h, QImage::Format_Mono);
  img.setColor(0, colour);
  img.setColor(1, qRgb(255, 255, 255));
  img.fill(0);
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return QString::fromLatin1(bytes.toBase64());
}

// Sets the picture and the visibility of the "logo" line apart, because a template can hold a logo
// and still hide it. The default template must have a "logo" line, as the pointer from tim is used
// unchecked.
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
    // QTest checks each streamed value against the type of its column, so a plain QString has to
    // be wrapped in std::optional for the first three columns.
    QTest::addColumn<std::optional<QString>>("mau");
    QTest::addColumn<std::optional<QString>>("logoQuan");
    QTest::addColumn<std::optional<QString>>("luuLogo");
    QTest::addColumn<bool>("luuMau");
    QTest::addColumn<QString>("logoSau");
    QTest::addColumn<bool>("hienSau");
    const std::optional<QString> none;
    const QString A = png(40, 20, qRgb(0, 0, 0));
    const QString B = png(30, 30, qRgb(0, 0, 0));
    const QString cao = png(1, 100000, qRgb(0, 0, 0));  // far taller than wide: out of the bounds
    // No template stored yet (the default one) and a store logo: the logo goes in and shows.
    QTest::newRow("default template takes the store logo") << none << std::optional<QString>(A) << none << true
                                                           << A << true;
    // With no store logo, the template's own logo comes back in luuLogo for the store setting, and
    // the template itself is left alone.
    QTest::newRow("absent store logo, template logo kept") << mauCoLogo(A, true) << none
                                                           << std::optional<QString>(A) << false << A << true;
    QTest::newRow("absent store logo, no template logo") << mauCoLogo("", false) << none << none << false << "" << false;
    // A hidden logo stays hidden when the store logo is the same picture. Only a different
    // picture, as with B below, turns the line on again.
    QTest::newRow("same logo: nothing") << mauCoLogo(A, false) << std::optional<QString>(A) << none << false
                                        << A << false;
    // An empty text is not the same as an absent one: it takes the picture out of the template and
    // hides the line, where none would have kept both.
    QTest::newRow("empty store logo removes it") << mauCoLogo(A, true) << std::optional<QString>("") << none << true
                                                 << "" << false;
    QTest::newRow("other store logo replaces it") << mauCoLogo(A, false) << std::optional<QString>(B) << none
                                                  << true << B << true;
    // A logo out of the bounds is never taken nor passed on.
    QTest::newRow("tall store logo refused") << mauCoLogo(A, true) << std::optional<QString>(cao) << none << false << A
                                             << true;
    QTest::newRow("store logo that is no image refused") << mauCoLogo(A, true) << std::optional<QString>("QUJD") << none
                                                         << false << A << true;
    QTest::newRow("tall template logo not stored") << mauCoLogo(cao, true) << none << none << false << cao << true;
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
    // The text is compared before it is parsed, so a template that was merely read and written
    // back in another form would fail here.
    if (!luuMau) QCOMPARE(r.mau, mau);  // untouched text
    const MauHoaDon after = MauHoaDon::tuJson(r.mau);
    QCOMPARE(after.logo, logoSau);
    QCOMPARE(after.tim("logo")->hien, hienSau);
  }
};
VP_TEST(LogoQuanTest)

#include "logo_quan_test.moc"
