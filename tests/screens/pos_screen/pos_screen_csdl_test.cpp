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

// 4 KB of other bytes over the page in the middle of the file and over the open tables' page,
// once its log is folded in: nothing of the open tables can be read back.
void deTrangGiua(const QString& f) {
  dbt::exec(f, {"PRAGMA wal_checkpoint(TRUNCATE)"});
  const qint64 p = dbt::num(f, "PRAGMA page_size");
  const qint64 ban = dbt::num(f, "SELECT rootpage FROM sqlite_schema WHERE name = 'open_orders'");
  QVERIFY(ban > 1);
  QFile file(f);
  QVERIFY(file.open(QIODevice::ReadWrite));
  const qint64 pages = file.size() / p;
  QVERIFY(pages > 40);
  QByteArray rac(int(p), '\0');
  for (int i = 0; i < rac.size(); ++i) rac[i] = char((i * 131 + 17) & 0xff);
  for (const qint64 trang : {pages / 2, ban - 1}) {
    QVERIFY(file.seek(trang * p));
    QCOMPARE(file.write(rac), qint64(rac.size()));
  }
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
  void cleanup() { csdl_hong::quenHet(); }

  void damagedMidDayToldAndWrittenAgain_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("en") << "en";
    QTest::newRow("vi") << "vi";
  }
  void damagedMidDayToldAndWrittenAgain() {
    QFETCH(QString, lang);
    NgonNguThu ngonNgu(lang);
    QuanCsdl q("thu_ngan");
    // A day's outbox, so that the middle of the file holds sales.
    const QString pad(1200, QLatin1Char('x'));
    for (int i = 1; i <= 600; ++i)
      awaitTask(q.db->enqueue(QStringLiteral("s-%1").arg(i), "invoice", QStringLiteral(R"({"pad":"%1"})").arg(pad), 77));
    QVERIFY(csdl_hong::ketQua(q.file, 10'000).has_value());  // checked whole at its opening
    ManCsdl m;
    PosScreenThu t = m.thu();
    q.lang();
    t.capNhat([&] {
      t.banHienTai() = 4;
      t.cac().cua(4).lines << CartLine("p", "v", "Tea", 2, 25000);
      t.daMoCa() = true;
      t.tienDauCa() = 100000;
      t.hoaDonTrongCa().themBan({Json{{"invoice_code", "BL.1"}, {"total", 50000}, {"method", "cash"}}});
      t.hoaDonTrongCa().themBan({Json{{"invoice_code", "BL.2"}, {"total", 70000}, {"method", "cash"}}});
    });
    QTRY_COMPARE(dbt::rows(q.file, "SELECT table_no FROM open_orders"), QStringList{"4"});
    deTrangGiua(q.file);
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
    // The new file holds what the screen holds.
    QCOMPARE(dbt::rows(q.file, "SELECT table_no FROM open_orders"), QStringList{"4"});
    const std::optional<so_lieu_ca::PhienCa> ca = so_lieu_ca::docPhien(awaitTask(q.db->getSetting("ca.phien")));
    QVERIFY(ca && ca->moCa && ca->tienDauCa == 100000);
    const std::optional<so_lieu_ca::TongDaLuu> tong = so_lieu_ca::docTong(awaitTask(q.db->getSetting("ca.tong")), *ca);
    QVERIFY(tong.has_value());
    QCOMPARE(tong->tong.soDon, 2);
    QCOMPARE(SoLieuCa::tinh(tong->tong, {}).doanhThu, 120000.0);
    QCOMPARE(int(csdl_hong::kiemTraTep(q.file, 60'000).loai), int(csdl_hong::KetQuaKiem::Loai::nguyen));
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
