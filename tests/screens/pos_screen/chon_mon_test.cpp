// Picking on the sales screen: adding through the grid's road (the counter ticket opens at once,
// the stock rule refuses without a change), the search over the index, the barcode wedge fed
// by key events, the order panel of the current table, the kitchen colour across table switches
// and the quick-table double tap.
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "await_task.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "i18n/ngon_ngu.h"
#include "kitchen/bep_ban.h"
#include "pos_screen_thu.h"
#include "screens/kit/text.h"
#include "screens/pos_screen/chon_mon.h"
#include "screens_fixture.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace chon_mon_thu {

// A signed-in cashier (user 42, terminal 2) over a store file of its own with two products.
struct Cua {
  TempAppData data;
  std::unique_ptr<PrefStore> prefs;
  std::unique_ptr<Session> session;
  std::shared_ptr<AppDb> db;

  explicit Cua(const QString& caiDat) {
    QFile f(data.root() + "/prefs.json");
    f.open(QIODevice::WriteOnly);
    f.write(R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,"ten_nhan_vien":"Cam Cashier","vai_tro_pos":"thu_ngan"})");
    f.close();
    prefs = std::make_unique<PrefStore>(data.root() + "/prefs.json");
    session = std::make_unique<Session>(*prefs);
    awaitTask(session->load());
    session->setDaDangNhap(true);
    app::datSession(session.get());
    db = AppDb::overFile(data.root() + "/store.sqlite");
    app::setDb(db);
    awaitTask(db->ghiSanPham({ProductsCompanion::insert("1", QStringLiteral("Cà phê sữa"), QStringLiteral("Coffee")),
                              ProductsCompanion::insert("2", QStringLiteral("Bánh mì"), QStringLiteral("Food"))}));
    awaitTask(db->ghiBienThe({VariationsCompanion::insert("11", "1", {}, 2.5, QStringLiteral("4012")),
                              VariationsCompanion::insert("21", "2", {}, 4.0, QStringLiteral("ABC99"))}));
    awaitTask(db->setSetting("cai_dat_quan", caiDat));
  }
  ~Cua() {
    app::datSession(nullptr);
    app::setDb(nullptr);
    awaitTask(db->close());
  }
};

struct ManHinh {
  QWidget win;
  PosScreen* screen;
  ManHinh() {
    screen = new PosScreen(&win);
    screen->resize(1280, 800);
    vpCuaSo(win);
  }
  PosScreenThu thu() { return PosScreenThu(screen); }
};

ProdPtr mon(PosScreenThu& t, const char* barcode) { return t.catalogBan().theoMaVach.value(barcode); }

QString chu(QWidget* root, const char* name) {
  Text* x = root->findChild<Text*>(name);
  return x ? x->text() : QString("<none>");
}

bool phim(PosScreenThu& t, int key, const QString& text) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
  return t.phim(&e);
}

}  // namespace chon_mon_thu

using namespace chon_mon_thu;

class ChonMonTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }

  // "fast" mode: the counter ticket opens on the first tap; the same product merges; the panel
  // shows the ticket, the line and the totals with two decimals.
  void themVaoVeQuay() {
    Cua c(R"({"sell_mode":"fast"})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    QTRY_COMPARE(t.banHienTai(), 9002);
    QVERIFY(t.add(mon(t, "4012")));
    QVERIFY(t.add(mon(t, "4012")));
    QVERIFY(t.cac().cua(9002).openedAt);
    QCOMPARE(t.cac().cua(9002).lines.size(), 1);
    QCOMPARE(t.cac().cua(9002).lines[0].qty, 2);
    QCOMPARE(chu(t.khuDon(), "tenBan"), QString("Counter"));
    QCOMPARE(chu(t.khuDon(), "tongTien"), QString("5.00"));
    QCOMPARE(t.khuDon()->modelDong()->rowCount(), 1);
    QVERIFY(t.khuDon()->findChild<Text*>("khongCoMon")->isHidden());
    // The strip lists this terminal's ticket first.
    QCOMPARE(t.thanhQuay()->chips().size(), 1);
  }

  // The grid's road goes through the open-tables store: the ticket opened by the first tap has
  // its order code and audit record, the panel shows the code, and the debounced save writes the
  // lines the panel shows.
  void veQuayQuaBanMo() {
    PosScreenThu::macDinh().luu = 60;  // the debounce, shortened
    const auto lai = qScopeGuard([] { PosScreenThu::macDinh().luu = 400; });
    Cua c(R"({"sell_mode":"fast"})");
    const QString file = c.data.root() + "/store.sqlite";
    {
      ManHinh m;
      PosScreenThu t = m.thu();
      QTRY_VERIFY(t.catalogBan().coMonDeBan());
      QTRY_COMPARE(t.banHienTai(), 9002);
      QVERIFY(t.add(mon(t, "4012")));
      QVERIFY(t.add(mon(t, "4012")));
      const QString ma = t.cac().cua(9002).code.value_or(QString());
      QVERIFY(ma.startsWith("DH."));
      QCOMPARE(chu(t.khuDon(), "maDon"), ma);
      QTRY_COMPARE(dbt::rows(file, "SELECT json_extract(payload, '$.code') || ' ' || "
                                   "json_extract(payload, '$.lines[0].qty') FROM open_orders WHERE table_no = 9002"),
                   QStringList{ma + " 2"});
      QTRY_COMPARE(dbt::rows(file, "SELECT json_extract(payload, '$.order_code') FROM sync_queue "
                                   "WHERE json_extract(payload, '$.action') = 'open_table'"),
                   QStringList{ma});
    }
  }

  // A tap on an open table changes only the order: the panel and the table's tile show the new
  // total, while the grid and the map keep their rows.
  void themChiVeDon() {
    Cua c(R"({})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    t.capNhat([&] {
      t.cac().cua(1).openedAt = QDateTime::currentDateTime();
      t.banHienTai() = 1;
    });
    QTRY_VERIFY(t.luoiBan()->model()->rowCount() > 0);
    QSignalSpy lapLaiMon(t.luoiMon()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy lapLaiBan(t.luoiBan()->model(), &QAbstractItemModel::modelReset);
    QVERIFY(t.add(mon(t, "4012")));
    QVERIFY(t.add(mon(t, "4012")));
    QCOMPARE(chu(t.khuDon(), "tongTien"), QString("5.00"));
    QCOMPARE(t.khuDon()->modelDong()->rowCount(), 1);
    const QList<OBanHien>& ban = t.luoiBan()->model()->ds();
    const auto o = std::find_if(ban.begin(), ban.end(), [](const OBanHien& b) { return b.so == 1; });
    QVERIFY(o != ban.end());
    QCOMPARE(o->tongChu, QString("5.00"));
    QCOMPARE(lapLaiMon.count(), 0);
    QCOMPARE(lapLaiBan.count(), 0);
  }

  // Stock tracked, no selling below it: 1 on hand passes once, the second tap is refused and
  // changes nothing.
  void tonKhoTuChoi() {
    Cua c(R"({"sell_mode":"fast","track_stock":"1","allow_negative":"0"})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    QTRY_COMPARE(t.banHienTai(), 9002);
    t.tonKho().ds.insert("11", {1, 0, 0});
    QVERIFY(t.add(mon(t, "4012")));
    const QList<CartLine> truoc = t.cac().cua(9002).lines;
    QVERIFY(!t.add(mon(t, "4012")));
    QCOMPARE(t.cac().cua(9002).lines, truoc);
    QVERIFY(t.add(mon(t, "abc99")));  // untracked
  }

  void timVaMaVach() {
    Cua c(R"({"sell_mode":"fast","track_barcode":"1"})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    QTRY_COMPARE(t.banHienTai(), 9002);
    auto* field = m.screen->findChild<QLineEdit*>("oTim");
    field->setText("CA PHE");
    QCOMPARE(t.tuKhoa(), QString("ca phe"));
    QCOMPARE(t.luoiMon()->model()->rowCount(), 1);
    field->setText("zzz");
    QCOMPARE(t.luoiMon()->model()->rowCount(), 0);
    field->clear();
    // Keys 4, 0, 1, 2 at the speed of a scanner and Enter: consumed, the product added.
    for (const char* k : {"4", "0", "1", "2"}) QVERIFY(!phim(t, Qt::Key_0 + (k[0] - '0'), k));
    QVERIFY(phim(t, Qt::Key_Return, "\r"));
    QCOMPARE(t.cac().cua(9002).lines.size(), 1);
    // An unknown code is not consumed; a slow burst is no scan.
    for (const char* k : {"9", "9", "9", "9"}) phim(t, Qt::Key_9, k);
    QVERIFY(!phim(t, Qt::Key_Return, "\r"));
    t.boQuetMa().kyTu('4', 0);
    QVERIFY(!phim(t, Qt::Key_Return, "\r"));
    QCOMPARE(t.cac().cua(9002).lines[0].qty, 1);
  }

  // A kitchen print that failed on table 1: red there, the other table's own state after a
  // switch, red again on the way back while items stay unsent.
  void mauBepQuaCacBan() {
    Cua c(R"({})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    t.capNhat([&] {
      t.cac().cua(1).lines = {CartLine("1", "11", "Tea", 2, 1)};
      t.cac().cua(1).openedAt = QDateTime::currentDateTime();
      t.cac().cua(2).lines = {CartLine("1", "11", "Tea", 1, 1, {.sentQty = 1})};
      t.cac().cua(2).openedAt = QDateTime::currentDateTime();
      t.ttBep() = PrintBtnState::error;
      t.banTtBep() = 1;
      t.banHienTai() = 1;
    });
    t.bep()->bepLoiTheoBan[1] = Json{{"loi", "paper"}, {"uids", Json::array({t.cac().cua(1).lines[0].uid.toStdString()})}};
    QCOMPARE(t.kitchTt(), PrintBtnState::error);
    t.capNhat([&] { t.banHienTai() = 2; });
    QCOMPARE(t.kitchTt(), PrintBtnState::idle);
    t.capNhat([&] { t.ttBep() = PrintBtnState::ok; t.banTtBep() = 2; });
    QCOMPARE(t.kitchTt(), PrintBtnState::ok);
    t.capNhat([&] { t.banHienTai() = 1; });
    QCOMPARE(t.kitchTt(), PrintBtnState::error);
  }

  // The map lists the layout's tables; a tap selects an open table; the staff rule refuses a
  // table of another user when the store forbids it.
  void soDoVaBamBan() {
    Cua c(R"({"seller_edit_other_order":"0"})");
    awaitTask(c.db->setSetting("so_do_ban", R"({"soBan":6,"khu":[{"ten":"A","ban":[1,2,3]}]})"));
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_COMPARE(t.soDoBan().soBan, 6);
    QTRY_COMPARE(t.luoiBan()->model()->rowCount(), 6);
    t.capNhat([&] {
      t.cac().cua(3).openedAt = QDateTime::currentDateTime();
      t.cac().cua(4).openedAt = QDateTime::currentDateTime();
      t.cac().cua(4).nv = 7;
      t.khuDangChon() = 1;
    });
    QCOMPARE(t.luoiBan()->model()->rowCount(), 3);
    awaitTask(t.bamBanDangMo(3));
    QCOMPARE(t.banHienTai(), 3);
    awaitTask(t.bamBanDangMo(4));
    QCOMPARE(t.banHienTai(), 3);
  }
};

VP_TEST(ChonMonTest)
#include "chon_mon_test.moc"
