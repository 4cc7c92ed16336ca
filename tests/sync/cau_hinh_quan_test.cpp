#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "dev_server_test.h"
#include "api/api_client.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "db/app_db.h"
#include "print/mau_hoa_don.h"
#include "services/cai_dat_quan.h"
#include "sync/cau_hinh_quan.h"
#include "test_registry.h"

namespace {
// One terminal: its own database file and signed-in client.
struct MayTram {
  std::shared_ptr<AppDb> db;
  KhachThu khach;
  std::shared_ptr<CauHinhQuan> cauHinh;

  MayTram(const QString& file, CauHinhQuan::KiemTra kiem = {}) {
    khach.dangNhap();
    db = AppDb::overFile(file);
    cauHinh = std::make_shared<CauHinhQuan>(khach.api, db, std::move(kiem));
  }
  ~MayTram() { awaitTask(db->close()); }
  QString get(const QString& key) { return awaitTask(db->getSetting(key)).value_or(QStringLiteral("<none>")); }
  void set(const QString& key, const QString& value) { awaitTask(db->setSetting(key, value)); }
};
}  // namespace

// A fresh back end per test function: the stored documents start empty (a reset keeps them).
class CauHinhQuanTest : public DevServerTest {
  Q_OBJECT
  QTemporaryDir dir;
  int n = 0;

  std::unique_ptr<MayTram> may(CauHinhQuan::KiemTra kiem = {}) {
    return std::make_unique<MayTram>(dir.path() + QString("/t%1.sqlite").arg(++n), std::move(kiem));
  }
  QStringList postedKeys() {
    QStringList out;
    for (const Json& r : dev->requests())
      if (r["path"] == "/api/v1/store-settings" && r["method"] == "POST") {
        QStringList keys;
        for (const auto& [k, v] : r["body"]["items"].items()) keys << QString::fromStdString(k);
        out << keys.join('+');
      }
    return out;
  }

 public:
  CauHinhQuanTest() : DevServerTest(Server::PerTest) {}

 private slots:
  void layoutReachesSecondTerminal() {
    auto a = may();
    auto b = may();
    awaitTask(a->cauHinh->luuVaDay("so_do_ban", "{\"areas\":[1]}"));
    QCOMPARE(a->get("so_do_ban.ban"), QStringLiteral("0"));
    QVERIFY(a->get("so_do_ban.moc").toLongLong() > 0);
    const QStringList changed = awaitTask(b->cauHinh->dongBo());
    QCOMPARE(changed, (QStringList{"cai_dat", "so_do_ban", "mau_hoa_don", "mau_phieu_bep", "logo_quan", "mau_hd_ds"}));  // the demo store has a logo and templates
    QCOMPARE(b->get("so_do_ban"), QStringLiteral("{\"areas\":[1]}"));
    QCOMPARE(b->get("so_do_ban.moc"), a->get("so_do_ban.moc"));
    QVERIFY(b->get("cai_dat_quan").contains("change_password_sha"));
    // The demo templates: the 80 mm graphic bill with the logo in use, a 58 mm and an A4 one.
    MauHoaDon dung = MauHoaDon::tuJson(b->get("mau_hoa_don"));
    QCOMPARE(dung.logo, b->get("logo_quan"));
    QVERIFY(dung.tim("logo")->hien && dung.inAnh());
    const ThuVienMau tv = ThuVienMau::tuJson(b->get("mau_hd_ds"), dung);
    QCOMPARE(tv.ds.size(), 3);
    QCOMPARE(QStringList({tv.ds[0].khoGiay, tv.ds[1].khoGiay, tv.ds[2].khoGiay}), QStringList({"K80", "K58", "A4"}));
    QCOMPARE(tv.ds[1].cheDo, QString("chu"));
    QCOMPARE(MauHoaDon::tuJson(b->get("mau_phieu_bep"), true).loai, QString("bep"));
    // Nothing new: nothing reported, store settings unchanged.
    QCOMPARE(awaitTask(b->cauHinh->dongBo()), QStringList());
  }

  // The demo café (Q001) prints a payment QR on its bills; the other stores have none set.
  void demoCafeHasPaymentQrSettings() {
    auto cafe = may();
    awaitTask(cafe->cauHinh->keoVe());
    const CaiDatQuan a = CaiDatQuan::tuJson(cafe->get("cai_dat_quan"));
    QVERIFY(a.qrTrenBill());
    QCOMPARE(a.qrSoTaiKhoan(), QStringLiteral("riverside@aba"));
    QVERIFY(a.bat("pay_prepaid", false));  // the chain's settings are kept
    auto bistro = may();
    bistro->khach.dangNhap("manager", 2);
    awaitTask(bistro->cauHinh->keoVe());
    const CaiDatQuan b = CaiDatQuan::tuJson(bistro->get("cai_dat_quan"));
    QVERIFY(!b.qrTrenBill());
    QVERIFY(b.chu("qr_account").isEmpty());
  }

  void offlineChangeSurvivesNewerVersion() {
    auto a = may();
    auto b = may();
    dev->reply("/api/v1/store-settings", 503, "", 1);
    awaitTask(b->cauHinh->luuVaDay("so_do_ban", "local"));
    QCOMPARE(b->get("so_do_ban.ban"), QStringLiteral("1"));
    awaitTask(a->cauHinh->luuVaDay("so_do_ban", "remote"));
    // The pull skips the unpushed document; the push in dongBo then sends it.
    QCOMPARE(awaitTask(b->cauHinh->keoVe()), (QStringList{"cai_dat", "mau_hoa_don", "mau_phieu_bep", "logo_quan", "mau_hd_ds"}));
    QCOMPARE(b->get("so_do_ban"), QStringLiteral("local"));
    QCOMPARE(awaitTask(b->cauHinh->dongBo()), QStringList());
    QCOMPARE(b->get("so_do_ban.ban"), QStringLiteral("0"));
    QCOMPARE(awaitTask(a->cauHinh->dongBo()), (QStringList{"cai_dat", "so_do_ban", "mau_hoa_don", "mau_phieu_bep", "logo_quan", "mau_hd_ds"}));
    QCOMPARE(a->get("so_do_ban"), QStringLiteral("local"));
  }

  void batchesAndFailingMiddleBatch() {
    auto a = may();
    for (const char* k : {"so_do_ban", "mau_hoa_don", "mau_phieu_bep", "lan"}) {
      a->set(k, QString("v-") + k);
      a->set(CauHinhQuan::banCua(k), "1");
    }
    a->set("mon_yeu_thich", "fav");  // not dirty: not sent
    // The second request fails.
    dev->slow("/api/v1/store-settings", 0, 1);
    dev->reply("/api/v1/store-settings", 500, "", 1);
    bool failed = false;
    try {
      awaitTask(a->cauHinh->day());
    } catch (...) {
      failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(postedKeys(), (QStringList{"pos_so_do_ban+pos_mau_hoa_don", "pos_mau_phieu_bep", "pos_lan"}));
    QCOMPARE(a->get("so_do_ban.ban"), QStringLiteral("0"));
    QCOMPARE(a->get("mau_hoa_don.ban"), QStringLiteral("0"));
    QCOMPARE(a->get("mau_phieu_bep.ban"), QStringLiteral("1"));
    QCOMPARE(a->get("lan.ban"), QStringLiteral("0"));
    QVERIFY(a->get("lan.moc").toLongLong() > 0);
    QCOMPARE(a->get("mon_yeu_thich.ban"), QStringLiteral("<none>"));
  }

  void saveDuringPushStaysUnpushed() {
    auto a = may();
    dev->slow("/api/v1/store-settings", 500, 1);
    auto push = a->cauHinh->luuVaDay("mau_hoa_don", "first");
    // While the first text is on its way, the editor saves again.
    QTRY_COMPARE_WITH_TIMEOUT(postedKeys().size(), 1, 10000);
    a->set("mau_hoa_don", "second");
    a->set("mau_hoa_don.ban", "1");
    awaitTask(std::move(push));
    QCOMPARE(a->get("mau_hoa_don"), QStringLiteral("second"));
    QCOMPARE(a->get("mau_hoa_don.ban"), QStringLiteral("1"));
    // A newer version on the server does not overwrite it.
    auto b = may();
    awaitTask(b->cauHinh->luuVaDay("mau_hoa_don", "other"));
    awaitTask(a->cauHinh->keoVe());
    QCOMPARE(a->get("mau_hoa_don"), QStringLiteral("second"));
  }

  // A save of the designer or the printer settings stores the library with the bill template,
  // then the kitchen template, each asking for a push: every document is posted once.
  void documentsSavedOneAfterTheOtherArePostedOnce() {
    auto a = may();
    awaitTask(a->cauHinh->luu("mau_hoa_don", "bill"));
    awaitTask(a->cauHinh->luu("mau_hd_ds", "library"));
    app::chayNen(a->cauHinh->dayNgam());
    awaitTask(a->cauHinh->luu("mau_phieu_bep", "kitchen"));
    app::chayNen(a->cauHinh->dayNgam());
    QTRY_VERIFY_WITH_TIMEOUT(a->get("mau_hoa_don.ban") == "0" && a->get("mau_hd_ds.ban") == "0" &&
                                 a->get("mau_phieu_bep.ban") == "0",
                             10000);
    // Nothing more is under way: a push asked for now has nothing to send.
    awaitTask(a->cauHinh->dayNgam());
    QMap<QString, int> lan;
    for (const QString& batch : postedKeys())
      for (const QString& k : batch.split('+')) ++lan[k];
    QCOMPARE(lan, (QMap<QString, int>{{"pos_mau_hoa_don", 1}, {"pos_mau_hd_ds", 1}, {"pos_mau_phieu_bep", 1}}));
  }

  // The session's client goes away (sign-out) while a push is on its way: the pull after it
  // fails quietly instead of calling into the client that is gone.
  void clientGoneDuringASync() {
    auto db = AppDb::overFile(dir.path() + QString("/t%1.sqlite").arg(++n));
    auto khach = std::make_unique<KhachThu>();
    khach->dangNhap();
    auto cauHinh = std::make_shared<CauHinhQuan>(khach->api, db);
    awaitTask(cauHinh->luu("mau_hoa_don", "unpushed"));
    dev->slow("/api/v1/store-settings", 300, 1);
    auto sync = cauHinh->dongBo();
    QTRY_COMPARE_WITH_TIMEOUT(postedKeys().size(), 1, 10000);
    khach.reset();
    QCOMPARE(awaitTask(std::move(sync)), QStringList());
    QCOMPARE(awaitTask(db->getSetting("mau_hoa_don.ban")).value_or(QString()), QStringLiteral("1"));
    awaitTask(db->close());
  }

  void storeSettingsReportedOnlyWhenTheTextChanges() {
    auto a = may();
    QCOMPARE(awaitTask(a->cauHinh->keoVe()), (QStringList{"cai_dat", "mau_hoa_don", "mau_phieu_bep", "logo_quan", "mau_hd_ds"}));
    QCOMPARE(awaitTask(a->cauHinh->keoVe()), QStringList());
    dev->control("/__dev/store-settings", Json::parse("{\"vat_on\": \"1\", \"currency\": \"USD\"}"));
    QCOMPARE(awaitTask(a->cauHinh->keoVe()), QStringList{"cai_dat"});
    QCOMPARE(a->get("cai_dat_quan"), QStringLiteral("{\"vat_on\":\"1\",\"currency\":\"USD\"}"));
    QCOMPARE(awaitTask(a->cauHinh->keoVe()), QStringList());
    // The same settings in another key order count as a change.
    dev->control("/__dev/store-settings", Json::parse("{\"currency\": \"USD\", \"vat_on\": \"1\"}"));
    QCOMPARE(awaitTask(a->cauHinh->keoVe()), QStringList{"cai_dat"});
  }

  // Pushed on by another terminal: a 1 x 1,000,000 one-bit PNG as the store logo, a template of
  // 5,000 separator lines, one with a 1,000,000-character text and a library of 40 templates.
  // The terminal that checks what it pulls refuses each within a second and keeps what it had.
  void documentsPastTheirBoundsAreRefused() {
    auto a = may();
    auto b = may(mau_hoa_don::kiemCauHinh);
    awaitTask(b->cauHinh->dongBo());
    const QString logo = b->get("logo_quan"), mau = b->get("mau_hoa_don"), bep = b->get("mau_phieu_bep"),
                  ds = b->get("mau_hd_ds");
    QVERIFY(!logo.isEmpty() && logo != "<none>");
    QImage strip(1, 1000000, QImage::Format_Mono);
    strip.fill(1);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    QVERIFY(strip.save(&buf, "PNG"));
    const QString tall = QString::fromLatin1(png.toBase64());
    QVERIFY(tall.size() < 36000);
    MauHoaDon dai = MauHoaDon::macDinh();
    for (int i = 0; i < 5000; ++i) dai.dong << DongMau::moi("ke");
    MauHoaDon rong = MauHoaDon::bepMacDinh();
    rong.tim("cuoi")->chu = QString(1000000, 'x');
    ThuVienMau nhieu;
    for (int i = 0; i < 40; ++i) {
      MauHoaDon m = MauHoaDon::macDinh();
      m.id = "m" + QString::number(i);
      nhieu.ds << m;
    }
    awaitTask(a->cauHinh->luuVaDay("logo_quan", tall));
    awaitTask(a->cauHinh->luuVaDay("mau_hoa_don", dai.sangJson()));
    awaitTask(a->cauHinh->luuVaDay("mau_phieu_bep", rong.sangJson()));
    awaitTask(a->cauHinh->luuVaDay("mau_hd_ds", nhieu.sangJson()));
    QElapsedTimer t;
    t.start();
    QCOMPARE(awaitTask(b->cauHinh->keoVe()), QStringList());
    QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(b->get("logo_quan"), logo);
    QCOMPARE(b->get("mau_hoa_don"), mau);
    QCOMPARE(b->get("mau_phieu_bep"), bep);
    QCOMPARE(b->get("mau_hd_ds"), ds);
    // A good version after them is taken.
    awaitTask(a->cauHinh->luuVaDay("mau_hoa_don", MauHoaDon::macDinh().sangJson()));
    QCOMPARE(awaitTask(b->cauHinh->keoVe()), QStringList{"mau_hoa_don"});
  }

  void emptyValuesAndVersions() {
    auto a = may();
    auto b = may();
    awaitTask(a->cauHinh->luuVaDay("logo_quan", "LOGO"));
    awaitTask(a->cauHinh->luuVaDay("so_do_ban", "layout"));
    QCOMPARE(awaitTask(b->cauHinh->dongBo()), (QStringList{"cai_dat", "so_do_ban", "mau_hoa_don", "mau_phieu_bep", "logo_quan", "mau_hd_ds"}));
    const QString layoutMoc = b->get("so_do_ban.moc");
    awaitTask(a->cauHinh->luuVaDay("logo_quan", ""));
    awaitTask(a->cauHinh->luuVaDay("so_do_ban", ""));
    // An empty logo removes it; an empty layout is ignored and its version not taken.
    QCOMPARE(awaitTask(b->cauHinh->keoVe()), QStringList{"logo_quan"});
    QCOMPARE(b->get("logo_quan"), QString());
    QCOMPARE(b->get("so_do_ban"), QStringLiteral("layout"));
    QCOMPARE(b->get("so_do_ban.moc"), layoutMoc);
    // Same text with a newer version: only the version rises.
    awaitTask(a->cauHinh->luuVaDay("so_do_ban", "layout"));
    QCOMPARE(awaitTask(b->cauHinh->keoVe()), QStringList());
    QCOMPARE(b->get("so_do_ban.moc"), a->get("so_do_ban.moc"));
    // Equal version, different local text: untouched.
    b->set("so_do_ban", "edited");
    QCOMPARE(awaitTask(b->cauHinh->keoVe()), QStringList());
    QCOMPARE(b->get("so_do_ban"), QStringLiteral("edited"));
  }
};

VP_TEST(CauHinhQuanTest)
#include "cau_hinh_quan_test.moc"
