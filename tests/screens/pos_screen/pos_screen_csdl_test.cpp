// The sales screen over a store file damaged mid-day (a real page overwritten under it): the read
// that meets the damage makes the file anew at once, the open tables and the shift the screen
// holds go to the new file, and the words say what happened and what was rebuilt, in both
// languages; at the next set-up the words come back until a manager has read them.
#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "db/csdl_hong.h"
#include "db_fixture.h"
#include "ngon_ngu_thu.h"
#include "payment/so_den.h"
#include "payment/so_lieu_ca.h"
#include "phien_thu.h"
#include "pos_screen_thu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens_fixture.h"
#include "services/session.h"
#include "test_registry.h"

namespace {

struct QuanCsdl : PhienThu {
  explicit QuanCsdl(const char* vaiTro)
      : PhienThu(vaiTro == QLatin1String("quan_ly")
                     ? R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,"ten_nhan_vien":"Mai Manager","ma_chuoi":"demo","ten_quan":"Q001","vai_tro_pos":"quan_ly"})"
                     : R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,"ten_nhan_vien":"Cam Cashier","ma_chuoi":"demo","ten_quan":"Q001","vai_tro_pos":"thu_ngan"})") {}
  void lang(int rounds = 10) {
    for (int i = 0; i < rounds; ++i) {
      awaitTask(db->getSetting(QStringLiteral("-")));
      QCoreApplication::processEvents();
    }
  }
};

struct ManCsdl {
  QWidget win;
  PosScreen* screen;
  ManCsdl() {
    screen = new PosScreen(&win);
    screen->resize(1280, 800);
    vpCuaSo(win);
    vpChoManHinhBan(screen);
  }
  PosScreenThu thu() { return PosScreenThu(screen); }
};

QWidget* hopThongTin(QWidget* win) {
  for (QWidget* w : mo_nhanh::hopDangMo(win)) {
    if (w->objectName() == QLatin1String("hopThongTin")) return w;
    if (auto* c = w->findChild<QWidget*>(QStringLiteral("hopThongTin"))) return c;
  }
  return nullptr;
}

QString noiDung(QWidget* win) {
  if (QWidget* box = hopThongTin(win))
    if (auto* t = box->findChild<Text*>(QStringLiteral("noiDung"))) return t->hienThi();
  return QString();
}

// A day of this cashier's shift, as the checkout leaves it: 600 sales already sent, and the
// shift (float 100,000) with two sales of 50,000 and 70,000 whose summaries are parts of the
// shift's setting and lines of the bill backup journal beside the store file.
void lamCa(QuanCsdl& q) {
  const QString pad(1200, QLatin1Char('x'));
  for (int i = 1; i <= 600; ++i)
    awaitTask(q.db->enqueue(QStringLiteral("s-%1").arg(i), "invoice", QStringLiteral(R"({"pad":"%1"})").arg(pad), 77));
  const qint64 batDau = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
  awaitTask(q.db->setSetting("ca.phien", QStringLiteral(R"({"nv":42,"bat_dau":%1,"mo_ca":true,"tien_dau_ca":100000})").arg(batDau)));
  SoDen den(SoDen::canhTep(q.file));
  for (const auto& [so, tien] : {std::pair<const char*, int>{"BL.261225.5.2.00001", 50000}, {"BL.261225.5.2.00002", 70000}}) {
    const Json muc{{"code", so}, {"total", tien}, {"method", "cash"}};
    const QString uuid = QStringLiteral("u-") + so;
    QVERIFY(den.ghiDong(den.bayGio(), so, uuid, Json{{"invoice_code", so}, {"location_id", 77}}.dump(), Json::array({muc}).dump()));
    awaitTask(q.db->enqueue(uuid, "invoice", QString::fromStdString(Json{{"invoice_code", so}, {"location_id", 77}}.dump()), 77));
    dbt::exec(q.file, {QStringLiteral("INSERT INTO setting_parts (key, value) VALUES ('ca.hd', '%1\n')")
                           .arg(QString::fromStdString(muc.dump()))});
  }
}

// Other bytes over the page in the middle of the file and over the pages of the open tables and
// of the shift's summaries, once its log is folded in: neither can be read back.
void deTrang(const QString& f) {
  dbt::exec(f, {"PRAGMA wal_checkpoint(TRUNCATE)"});
  const qint64 p = dbt::num(f, "PRAGMA page_size");
  const qint64 ban = dbt::num(f, "SELECT rootpage FROM sqlite_schema WHERE name = 'open_orders'");
  const qint64 phan = dbt::num(f, "SELECT rootpage FROM sqlite_schema WHERE name = 'setting_parts'");
  QVERIFY(ban > 1 && phan > 1);
  QFile file(f);
  QVERIFY(file.open(QIODevice::ReadWrite));
  const qint64 pages = file.size() / p;
  QVERIFY(pages > 40);
  QByteArray rac(int(p), '\0');
  for (int i = 0; i < rac.size(); ++i) rac[i] = char((i * 131 + 17) & 0xff);
  for (const qint64 trang : {pages / 2, ban - 1, phan - 1}) {
    QVERIFY(file.seek(trang * p));
    QCOMPARE(file.write(rac), qint64(rac.size()));
  }
}

// Other bytes over the first page of one table (its log folded in first).
void deTrangCua(const QString& f, const char* bang) {
  dbt::exec(f, {"PRAGMA wal_checkpoint(TRUNCATE)"});
  const qint64 p = dbt::num(f, "PRAGMA page_size");
  const qint64 goc = dbt::num(f, QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = '%1'").arg(bang));
  QVERIFY(goc > 1);
  QFile file(f);
  QVERIFY(file.open(QIODevice::ReadWrite));
  QVERIFY(file.seek((goc - 1) * p));
  QCOMPARE(file.write(QByteArray(int(p), '\x6b')), p);
}

// The shift's summaries on disk: the invoice numbers of its parts, and whether sums are kept.
QStringList maCa(const QString& f) {
  QStringList out;
  for (const QString& v : dbt::rows(f, "SELECT value FROM setting_parts WHERE key = 'ca.hd' ORDER BY id"))
    for (const Json& e : so_lieu_ca::docDong(v.toUtf8())) out << QString::fromStdString(e.value("code", std::string()));
  out.sort();
  return out;
}

}  // namespace

class PosScreenCsdlTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    vpNapTaiNguyen();
    PosScreenThu::macDinh().luu = 60;
  }
  void cleanupTestCase() { PosScreenThu::macDinh().luu = 400; }
  void cleanup() {
    csdl_hong::sauKhiDungLai = nullptr;
    csdl_hong::quenHet();
  }

  void damagedMidDayToldAndWrittenAgain_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("en") << "en";
    QTest::newRow("vi") << "vi";
  }
  void damagedMidDayToldAndWrittenAgain() {
    QFETCH(QString, lang);
    NgonNguThu ngonNgu(lang);
    QuanCsdl q("thu_ngan");
    lamCa(q);
    csdl_hong::sauKhiDungLai = so_den::dungLaiTuSoDen;
    QVERIFY(csdl_hong::ketQua(q.file, 10'000).has_value());  // checked whole at its opening
    ManCsdl m;
    PosScreenThu t(m.screen);
    q.lang();
    awaitTask(t.choCa());
    QCOMPARE(t.soLieuCa().soDon, 2);
    t.capNhat([&] {
      t.banHienTai() = 4;
      t.cac().cua(4).lines << CartLine("p", "v", "Tea", 2, 25000);
    });
    QTRY_COMPARE(dbt::rows(q.file, "SELECT table_no FROM open_orders"), QStringList{"4"});
    deTrang(q.file);
    // A read of every sale meets the damage.
    QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(q.db->maDonDaThu()));
    QTRY_VERIFY(hopThongTin(&m.win));
    const QString text = noiDung(&m.win);
    if (lang == "en") {
      QVERIFY2(text.contains("was found damaged") && text.contains("store.sqlite.hong-"), qPrintable(text));
      QVERIFY2(text.contains("Kept from the damaged file: 0 open tables"), qPrintable(text));
      QVERIFY2(text.contains("The open tables on this screen were written to the new file: 1."), qPrintable(text));
      QVERIFY2(text.contains("tell your manager"), qPrintable(text));
    } else {
      QVERIFY2(!text.contains("was found damaged") && text.contains("store.sqlite.hong-"), qPrintable(text));
    }
    // The new file holds what the screen holds: its open table, and the shift whose summaries
    // came back from the journal (to be added up again).
    QCOMPARE(dbt::rows(q.file, "SELECT table_no FROM open_orders"), QStringList{"4"});
    QCOMPARE(maCa(q.file), QStringList({"BL.261225.5.2.00001", "BL.261225.5.2.00002"}));
    QCOMPARE(dbt::rows(q.file, "SELECT value FROM app_settings WHERE key = 'ca.tong'"), QStringList{});
    const std::optional<so_lieu_ca::PhienCa> ca = so_lieu_ca::docPhien(awaitTask(q.db->getSetting("ca.phien")));
    QVERIFY(ca && ca->moCa && ca->tienDauCa == 100000);
    QCOMPARE(t.soLieuCa().soDon, 2);
    QCOMPARE(int(csdl_hong::kiemTraTep(q.file, 60'000).loai), int(csdl_hong::KetQuaKiem::Loai::nguyen));
    mo_nhanh::dong(hopThongTin(&m.win));
  }

  // The same damage found at the next start (the shift's summaries lost with their page): End
  // Session shows the shift's two sales and 120,000, and the words say what happened.
  void damagedAtStartShiftKept() {
    QuanCsdl q("thu_ngan");
    lamCa(q);
    awaitTask(q.db->close());
    deTrang(q.file);
    csdl_hong::quenHet();
    csdl_hong::sauKhiDungLai = so_den::dungLaiTuSoDen;
    q.db = AppDb::overFile(q.file);
    app::setDb(q.db);
    ManCsdl m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(hopThongTin(&m.win));
    QVERIFY2(noiDung(&m.win).contains("The shift was kept."), qPrintable(noiDung(&m.win)));
    awaitTask(t.choCa());
    QCOMPARE(t.soLieuCa().soDon, 2);
    QCOMPARE(t.soLieuCa().doanhThu, 120000.0);
    QCOMPARE(t.tienDauCa(), 100000.0);
    mo_nhanh::dong(hopThongTin(&m.win));
  }

  // The shift's summaries damaged after the check found the file whole: the take-up's own read
  // meets the damage, the file is made anew, and the shift is taken up from the new one instead
  // of being shown as unreadable.
  void shiftReadMeetsTheDamage() {
    QuanCsdl q("thu_ngan");
    lamCa(q);
    awaitTask(q.db->close());
    deTrangCua(q.file, "setting_parts");
    csdl_hong::quenHet();
    csdl_hong::daLamMoi(q.file);  // checked whole before the damage came
    csdl_hong::sauKhiDungLai = so_den::dungLaiTuSoDen;
    q.db = AppDb::overFile(q.file);
    app::setDb(q.db);
    ManCsdl m;
    PosScreenThu t(m.screen);
    QTRY_VERIFY(hopThongTin(&m.win));
    QTRY_COMPARE(t.soLieuCa().soDon, 2);
    QCOMPARE(t.soLieuCa().doanhThu, 120000.0);
    QVERIFY(!t.loiDocCa());
    mo_nhanh::dong(hopThongTin(&m.win));
  }

  // At a set-up the words come back until a manager has read them, then no more.
  void toldAtSetUpUntilAManagerRead() {
    bool daXem = false;
    for (const char* vai : {"thu_ngan", "quan_ly", "quan_ly"}) {
      QuanCsdl q(vai);
      csdl_hong::DungLai dl;
      dl.luc = 1'766'000'000'000;
      dl.tepCu = "store.sqlite.hong-20261225-101500";
      dl.soDen = 3;
      dl.cuu.insert("open_orders", 2);
      dl.quanLyDaXem = daXem;
      awaitTask(q.db->setSetting(csdl_hong::kKhoa, QString::fromStdString(dl.toJson().dump())));
      ManCsdl m;
      q.lang();
      if (daXem) {
        // Read by a manager: not shown again.
        q.lang(30);
        QVERIFY(!hopThongTin(&m.win));
        continue;
      }
      QTRY_VERIFY(hopThongTin(&m.win));
      const QString text = noiDung(&m.win);
      QVERIFY2(text.contains("Sales queued again from the bill backup journal: 3"), qPrintable(text));
      QVERIFY2(text.contains("come back from the store LAN or the back end"), qPrintable(text));
      mo_nhanh::dong(hopThongTin(&m.win));
      q.lang();
      const std::optional<csdl_hong::DungLai> after = csdl_hong::DungLai::tuJson(awaitTask(q.db->getSetting(csdl_hong::kKhoa)));
      QVERIFY(after.has_value());
      QCOMPARE(after->quanLyDaXem, QLatin1String(vai) == QLatin1String("quan_ly"));
      daXem = after->quanLyDaXem;
    }
  }
};
VP_TEST(PosScreenCsdlTest)
#include "pos_screen_csdl_test.moc"
