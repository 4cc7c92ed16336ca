// Picking on the sales screen: adding through the grid's road (the counter ticket opens at once,
// the stock rule refuses without a change), the search over the index, the barcode wedge fed
// by key events, the order panel of the current table, the kitchen colour across table switches
// and the quick-table double tap.
#include <QPlainTextEdit>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "await_task.h"
#include "khong_cat.h"
#include "cho_thu.h"
#include "base/chay_nen.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "i18n/ngon_ngu.h"
#include "kitchen/bep_ban.h"
#include "lan/cong_quan.h"
#include "lan/kho_ban.h"
#include "may_lan_thu.h"
#include "may_in_gia.h"
#include "platform/am_bao.h"
#include "print/man_hinh_gia.h"
#include "services/ty_gia.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "services/duyet_quan_ly.h"
#include "phien_thu.h"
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
struct Cua : PhienThu {
  explicit Cua(const QString& caiDat) : PhienThu(R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,"ten_nhan_vien":"Cam Cashier","vai_tro_pos":"thu_ngan"})") {
    awaitTask(db->ghiSanPham({ProductsCompanion::insert("1", QStringLiteral("Cà phê sữa"), QStringLiteral("Coffee")),
                              ProductsCompanion::insert("2", QStringLiteral("Bánh mì"), QStringLiteral("Food"))}));
    awaitTask(db->ghiBienThe({VariationsCompanion::insert("11", "1", {}, 2.5, QStringLiteral("4012")),
                              VariationsCompanion::insert("21", "2", {}, 4.0, QStringLiteral("ABC99"))}));
    awaitTask(db->setSetting("cai_dat_quan", caiDat));
  }
};

struct ManHinh {
  QWidget win;
  PosScreen* screen;
  ManHinh() {
    screen = new PosScreen(&win);
    screen->resize(1280, 800);
    vpCuaSo(win);
    vpChoManHinhBan(screen);
  }
  PosScreenThu thu() { return PosScreenThu(screen); }
};

ProdPtr mon(PosScreenThu& t, const char* barcode) { return t.catalogBan().theoMaVach.value(barcode); }

QString chu(QWidget* root, const char* name) {
  Text* x = root->findChild<Text*>(name);
  return x ? x->text() : QString("<none>");
}

// Table 1 opened and made the current one, once the table map shows.
bool moBan1(PosScreenThu& t) {
  t.capNhat([&] {
    t.cac().cua(1).openedAt = QDateTime::currentDateTime();
    t.banHienTai() = 1;
  });
  return QTest::qWaitFor([&] { return t.luoiBan()->model()->rowCount() > 0; });
}

// What the table map shows of a table, none when it is not on the map.
std::optional<than_chi::NoiDungO> oBan(PosScreenThu& t, qint64 so) {
  const QList<OBanHien>& ban = t.luoiBan()->model()->ds();
  const auto it = std::find_if(ban.begin(), ban.end(), [so](const OBanHien& b) { return b.so == so; });
  return it == ban.end() ? std::nullopt : std::optional<than_chi::NoiDungO>(it->nd);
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
    const QString& file = c.file;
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
    QVERIFY(moBan1(t));
    QSignalSpy lapLaiMon(t.luoiMon()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy lapLaiBan(t.luoiBan()->model(), &QAbstractItemModel::modelReset);
    QVERIFY(t.add(mon(t, "4012")));
    QVERIFY(t.add(mon(t, "4012")));
    QCOMPARE(chu(t.khuDon(), "tongTien"), QString("5.00"));
    QCOMPARE(t.khuDon()->modelDong()->rowCount(), 1);
    const std::optional<than_chi::NoiDungO> o = oBan(t, 1);
    QVERIFY(o);
    QCOMPARE(o->tien, QString("5.00"));
    QCOMPARE(lapLaiMon.count(), 0);
    QCOMPARE(lapLaiBan.count(), 0);
  }

  // A paid table is free on the map at once, not "0.00 · just opened" until the next change.
  void banDaTraTrongNgay() {
    Cua c(R"({})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    QVERIFY(moBan1(t));
    QVERIFY(t.add(mon(t, "4012")));
    const auto o = [&t] { return oBan(t, 1).value_or(than_chi::NoiDungO{}); };
    QCOMPARE(o().tien, QString("2.50"));
    QVERIFY(vpTraQuaHop(t, m.win));
    QVERIFY(!t.cac().cua(1).openedAt);
    QCOMPARE(o().tt, ban_do::TtBan::trong);
    QCOMPARE(o().tien, QString());
    QCOMPARE(o().dongTrangThai, QString("Free table"));
  }

  // Stock tracked, no selling below it: 1 on hand passes once, the second tap is refused and
  // changes nothing.
  void tonKhoTuChoi() {
    int chuong = 0;  // the refusal sounds the alert chime
    AmBao::quen();
    AmBao::phat = [&chuong] { return ++chuong > 0; };
    const auto bo = qScopeGuard([] { AmBao::phat = nullptr; });
    Cua c(R"({"sell_mode":"fast","track_stock":"1","allow_negative":"0"})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    QTRY_COMPARE(t.banHienTai(), 9002);
    t.tonKho().ds.insert("11", {1, 0, 0});
    QVERIFY(t.add(mon(t, "4012")));
    const QList<CartLine> truoc = t.cac().cua(9002).lines;
    QCOMPARE(chuong, 0);
    QVERIFY(!t.add(mon(t, "4012")));
    QCOMPARE(t.cac().cua(9002).lines, truoc);
    QCOMPARE(chuong, 1);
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
    // (With the search box focused, so that the Enter of plain typing reaches the box instead
    // of paying the order.)
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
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

namespace chon_mon_thu {

mo_nhanh::LopHop* lopTren(QWidget* win) {
  const QList<QWidget*> open = mo_nhanh::hopDangMo(win);
  return open.isEmpty() ? nullptr : qobject_cast<mo_nhanh::LopHop*>(open.last());
}

// Taps a named button of the window's top dialog, once it shows; false when none came.
[[nodiscard]] bool bamNut(QWidget* win, const QString& name) {
  NutBam* b = choDen([&] { return lopTren(win) ? lopTren(win)->findChild<NutBam*>(name) : nullptr; });
  if (b) QTest::mouseClick(b, Qt::LeftButton);
  return b;
}

qint64 soBanGhi(const QString& file, const QString& action) {
  return dbt::num(file, "SELECT COUNT(*) FROM sync_queue WHERE json_extract(payload, '$.action') = '" + action + "'");
}

bool phimMod(PosScreenThu& t, int key, Qt::KeyboardModifiers mod, const QString& text = {}) {
  QKeyEvent e(QEvent::KeyPress, key, mod, text);
  return t.phim(&e);
}

}  // namespace chon_mon_thu

// What the panel's buttons, the keys and the dialogs do with an order: the shift gate, the
// open-table dialog, removing lines under the store's change rules, voiding, the provisional bill.
class DonBanTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }
  void cleanup() { vpDongHopMo(); }

  // Two quick taps on one tile come as a click and a double click: both add, and the pole
  // display shows the product with the amount due.
  void haiChamNhanh() {
    Cua c(R"({"sell_mode":"fast"})");
    const QString cong = c.data.root() + "/vfd";
    ManHinhGia& gia = ManHinhGia::chung();
    gia.henMs = 10;
    const auto lai = qScopeGuard([&] {
      gia.cong.reset();
      gia.henMs = 200;
    });
    // The screen loads the port at set-up (after its first frame): set it there, not afterwards.
    awaitTask(c.db->setSetting("vfd.port", cong));
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    QTRY_COMPARE(t.banHienTai(), 9002);
    QTRY_COMPARE(gia.cong, std::optional<QString>(cong));
    LuoiMon* g = t.luoiMon();
    QTRY_VERIFY(g->model()->rowCount() > 0);
    const QRect r = g->visualRect(g->model()->index(0, 0));
    const ProdPtr p = g->model()->mon(0);
    // Through the window, as the system delivers it: press, release, press (a double click), release.
    QTest::mouseDClick(m.win.windowHandle(), Qt::LeftButton, {}, g->viewport()->mapTo(&m.win, r.center()));
    QCOMPARE(t.cac().cua(9002).lines.size(), 1);
    QCOMPARE(t.cac().cua(9002).lines[0].qty, 2);
    QFile f(cong);
    QTRY_VERIFY(f.exists());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), "\x0c" + ManHinhGia::dongHienThi(p->name) +
                              ManHinhGia::dongHienThi(QString("%1 ").arg(2 * p->price, 0, 'f', 2) + TyGia::goc));
  }

  // F3, F4 and Alt + R act whatever has the focus; Alt + R and Enter only with lines (Alt + R
  // is consumed all the same), Enter only with no text field focused; Ctrl + F3 is no shortcut.
  void phimTat() {
    Cua c(R"({"sell_mode":"fast"})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    QTRY_COMPARE(t.banHienTai(), 9002);
    m.screen->setFocus();
    QVERIFY(!phimMod(t, Qt::Key_F3, Qt::ControlModifier));
    QVERIFY(!phimMod(t, Qt::Key_Return, Qt::NoModifier, "\r"));  // no lines
    QVERIFY(phimMod(t, Qt::Key_F3, Qt::NoModifier));
    QTRY_COMPARE(t.tinNhan(), QString("No items"));
    QTRY_VERIFY(!lopTren(&m.win));
    // Alt + R on the empty order: consumed, nothing opens.
    const quint64 tu = app::thuTuNen();
    QVERIFY(phimMod(t, Qt::Key_R, Qt::AltModifier, "r"));
    QTRY_COMPARE(app::soViecNenTu(tu), 0);  // what the key started has ended
    QVERIFY(!lopTren(&m.win));
    QVERIFY(!m.win.findChild<QWidget*>("hopGiamCaDon"));
    QVERIFY(t.add(mon(t, "4012")));
    // With a line: the order discount dialog.
    QVERIFY(phimMod(t, Qt::Key_R, Qt::AltModifier, "r"));
    QTRY_VERIFY(m.win.findChild<QWidget*>("hopGiamCaDon"));
    QVERIFY(bamNut(&m.win, "Cancel"));
    QTRY_VERIFY(!lopTren(&m.win));
    // F4: the order note, also from the search box.
    auto* field = m.screen->findChild<QLineEdit*>("oTim");
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QVERIFY(phimMod(t, Qt::Key_F4, Qt::NoModifier));
    QPlainTextEdit* note = nullptr;
    QTRY_VERIFY((note = m.win.findChild<QPlainTextEdit*>("ghiChu")));
    note->setPlainText("  no ice ");
    QVERIFY(bamNut(&m.win, "Save"));
    QTRY_COMPARE(t.cac().cua(9002).note, std::optional<QString>("no ice"));
    QTRY_VERIFY(!lopTren(&m.win));
    // Enter with the search box focused reaches the box.
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QVERIFY(!phimMod(t, Qt::Key_Return, Qt::NoModifier, "\r"));
    m.screen->setFocus();
    QTRY_VERIFY(!field->hasFocus());
    QVERIFY(phimMod(t, Qt::Key_Enter, Qt::KeypadModifier, "\r"));
    QTRY_VERIFY(lopTren(&m.win));  // the payment
    QVERIFY(!phimMod(t, Qt::Key_F3, Qt::NoModifier));  // nothing acts over a dialog
  }

  // With "start_shift" on the first tap opens "Start shift" and adds nothing; cancelling keeps
  // the shift closed; after OK the next tap adds.
  void moCaTruocKhiBan() {
    Cua c(R"({"sell_mode":"fast","start_shift":"1"})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    QTRY_COMPARE(t.banHienTai(), 9002);
    QVERIFY(!t.add(mon(t, "4012")));
    QTRY_VERIFY(m.win.findChild<QLineEdit*>("tienDauCa"));
    QVERIFY(bamNut(&m.win, "Cancel"));
    QTRY_VERIFY(!lopTren(&m.win));
    QTRY_VERIFY(!m.win.findChild<QLineEdit*>("tienDauCa"));
    QVERIFY(!t.daMoCa());
    QVERIFY(!t.add(mon(t, "4012")));
    QLineEdit* f = nullptr;
    QTRY_VERIFY((f = m.win.findChild<QLineEdit*>("tienDauCa")));
    // Taps while the dialog is open add nothing and open no second dialog.
    QVERIFY(!t.add(mon(t, "4012")));
    QVERIFY(!t.add(mon(t, "4012")));
    QCoreApplication::processEvents();
    QCOMPARE(m.win.findChildren<QLineEdit*>("tienDauCa").size(), 1);
    f->setText("100.125");
    QVERIFY(bamNut(&m.win, "OK"));
    QTRY_VERIFY(t.daMoCa());
    QCOMPARE(t.tienDauCa(), 100.13);  // kept at the currency's decimals (the built-in dollar's two)
    QVERIFY(t.cac().cua(9002).lines.isEmpty());
    QTRY_COMPARE(soBanGhi(c.file, "start_shift"), 1);
    QVERIFY(t.add(mon(t, "4012")));
    QCOMPARE(t.cac().cua(9002).lines.size(), 1);
  }

  // The opening float as typed: a text that is no number ("nan", "inf") opens the shift with 0;
  // an amount beyond the bound keeps the dialog open with the message (OK and Enter alike) and
  // opens nothing until it is mended.
  void moCaTienLa_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<double>("tien");
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("inf") << "inf" << true << 0.0;
    QTest::newRow("-inf") << "-inf" << false << 0.0;
    QTest::newRow("20 digits") << "12345678901234567890" << false << -1.0;
    QTest::newRow("16 digits, Enter") << "1234567890123456" << true << -1.0;
  }
  void moCaTienLa() {
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(double, tien);
    Cua c(R"({"sell_mode":"fast","start_shift":"1"})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    QTRY_COMPARE(t.banHienTai(), 9002);
    QVERIFY(!t.add(mon(t, "4012")));
    QLineEdit* f = nullptr;
    QTRY_VERIFY((f = m.win.findChild<QLineEdit*>("tienDauCa")));
    f->setText(typed);
    auto ok = [&] {
      if (!enter) return bamNut(&m.win, "OK");
      QTest::keyClick(f, Qt::Key_Return);
      return true;
    };
    // The field and the buttons stay where they are when the message comes.
    vpChoYen(lopTren(&m.win)->noiDung());
    const QRect oTai(f->mapTo(&m.win, QPoint()), f->size());
    QWidget* nutOk = lopTren(&m.win)->findChild<NutBam*>("OK");
    const QPoint okTai = nutOk->mapTo(&m.win, QPoint());
    QVERIFY(ok());
    if (tien >= 0) {
      QTRY_VERIFY(t.daMoCa());
      QCOMPARE(t.tienDauCa(), tien);
      QTRY_COMPARE(soBanGhi(c.file, "start_shift"), 1);
      QTRY_VERIFY(!lopTren(&m.win));
      return;
    }
    Text* loi = nullptr;
    QTRY_VERIFY((loi = m.win.findChild<Text*>("loiTienDauCa")) && loi->isVisible());
    QCOMPARE(loi->text(), QString("Enter an amount of at most 999,999,999,999."));
    QVERIFY(lopTren(&m.win));
    vpChoYen(lopTren(&m.win)->noiDung());
    QCOMPARE(QRect(f->mapTo(&m.win, QPoint()), f->size()), oTai);
    QCOMPARE(nutOk->mapTo(&m.win, QPoint()), okTai);
    QVERIFY(loi->height() >= loi->heightForWidth(loi->width()));
    QVERIFY(!t.daMoCa());
    QCOMPARE(soBanGhi(c.file, "start_shift"), 0);
    f->setText("50");
    QVERIFY(!loi->isVisible());
    QVERIFY(ok());
    QTRY_VERIFY(t.daMoCa());
    QCOMPARE(t.tienDauCa(), 50.0);
  }

  // A product tapped on a free table opens the dialog; its keypad sets the guests and
  // "Arrange Table" opens the table and adds the product. "Book Table" books without opening;
  // the close button leaves a table untouched.
  void hopMoBan() {
    Cua c(R"({})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    t.capNhat([&] { t.banHienTai() = 3; });
    QVERIFY(!t.add(mon(t, "4012")));
    QTRY_VERIFY(m.win.findChild<QWidget*>("hopMoBan"));
    QCOMPARE(chu(&m.win, "tenHopMoBan"), QString("TABLE 3"));
    QVERIFY(bamNut(&m.win, "phimKhach_2"));
    QVERIFY(bamNut(&m.win, "phimKhach_000"));
    QCOMPARE(chu(&m.win, "soKhachMoBan"), QString("120"));
    QVERIFY(bamNut(&m.win, "xacNhanMoBan"));
    QTRY_VERIFY(t.cac().cua(3).openedAt);
    QCOMPARE(t.cac().cua(3).guests, 120);
    QTRY_COMPARE(t.cac().cua(3).lines.size(), 1);
    // Book table 4 for two guests.
    t.bamBan(4);
    QTRY_VERIFY(m.win.findChild<QWidget*>("hopMoBan"));
    QWidget* hop = m.win.findChild<QWidget*>("hopMoBan");
    vpChoYen(lopTren(&m.win)->noiDung());
    const int topHop = lopTren(&m.win)->noiDung()->y();
    QVERIFY(bamNut(&m.win, "tabDatBan"));
    QVERIFY(m.win.findChild<QWidget*>("hangHenLuc")->isVisibleTo(hop));
    // The dialog grows with the Book tab's rows, from its top: nothing is squeezed, the keypad
    // keeps its gap under the confirm button, and the tabs stay under the finger.
    QTRY_VERIFY2(vpBiCat(lopTren(&m.win)->noiDung()).isEmpty(), qPrintable(vpBiCat(lopTren(&m.win)->noiDung()).join('\n')));
    vpChoYen(lopTren(&m.win)->noiDung());
    QCOMPARE(lopTren(&m.win)->noiDung()->y(), topHop);
    {
      const QWidget* xn = hop->findChild<QWidget*>("xacNhanMoBan");
      const QWidget* phim = hop->findChild<QWidget*>("phimKhach_7");
      QVERIFY(phim->mapTo(hop, QPoint()).y() >= xn->mapTo(hop, QPoint()).y() + xn->height() + 8);
      QCOMPARE(xn->height(), 50);
      QCOMPARE(phim->height(), 46);
    }
    QVERIFY(bamNut(&m.win, "congKhach"));
    QVERIFY(bamNut(&m.win, "xacNhanMoBan"));
    QTRY_VERIFY(t.cac().datTruoc.contains(4));
    QVERIFY(!t.cac().cua(4).openedAt);
    QCOMPARE(t.cac().cua(4).guests, 2);
    QTRY_VERIFY(t.tinNhan().startsWith("Table 4 booked at "));
    // The close button.
    t.bamBan(5);
    QVERIFY(bamNut(&m.win, "dongHopMoBan"));
    QTRY_VERIFY(!lopTren(&m.win));
    QVERIFY(!t.cac().banCoMo(5));
    QCOMPARE(t.banHienTai(), 3);
  }

  // The dialog's customer picker keeps the customer's group on the table (group promotions
  // follow it), as the invoice rules' action does.
  void hopMoBanGiuNhomKhach() {
    Cua c(R"({})");
    awaitTask(c.db->ghiKhach({CustomersCompanion::insert("C7", QString("Lan Group"), QString("0907"), qint64(7)),
                              CustomersCompanion::insert("C8", QString(), QString("0908"))}));
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    for (const auto& [ban, id, ten, nhom] : {std::tuple{6, "C7", "Lan Group", std::optional<qint64>(7)},
                                             std::tuple{7, "C8", "Customers", std::optional<qint64>()}}) {
      t.bamBan(ban);
      QTRY_VERIFY(m.win.findChild<QWidget*>("hopMoBan"));
      QVERIFY(bamNut(&m.win, "timKhachMoBan"));
      QTRY_VERIFY(vpHangKhach(&m.win, id).isValid());
      QVERIFY(vpChonKhach(&m.win, id));
      QTRY_COMPARE(chu(&m.win, "tenKhachMoBan"), QString(ten));
      QVERIFY(bamNut(&m.win, "xacNhanMoBan"));
      QTRY_VERIFY(t.cac().cua(ban).openedAt);
      QTRY_COMPARE(t.cac().cua(ban).khachId, std::optional<QString>(id));
      QCOMPARE(t.cac().cua(ban).khachNhom, nhom);
      QCOMPARE(t.cac().cua(ban).customer, QString(ten));
    }
  }

  // A line already on a kitchen ticket: refused for a cashier while the store forbids changes
  // after kitchen printing; allowed with the approval password otherwise, which reports the
  // units for a cancellation ticket and records the split.
  void xoaMonDaGuiBep() {
    const QString sha = duyet_quan_ly::bam("8888");
    for (const bool sauBep : {false, true}) {
      Cua c(QString(R"({"change_after_kitchen":"%1","change_password_sha":"%2"})").arg(sauBep ? "1" : "0", sha));
      ManHinh m;
      PosScreenThu t = m.thu();
      QVERIFY(t.catalogBan().coMonDeBan());
      // The screen is ready: the store's rules are in.
      QVERIFY(t.caiDatQuan().suaSauKhiInBep() == sauBep && !t.caiDatQuan().bamMatKhauSuaDon().isEmpty());
      t.capNhat([&] {
        t.cac().cua(1).openedAt = QDateTime::currentDateTime();
        t.cac().cua(1).lines = {CartLine("1", "11", "Tea", 3, 2.5, {.sentQty = 3}), CartLine("2", "21", "Cake", 1, 4)};
        t.banHienTai() = 1;
      });
      if (sauBep) {
        t.banMo().henMs = 600000;  // no debounced save: what is on disk next came with the removal
        awaitTask(t.banMo().luuBan(1));
      }
      auto job = t.xoaMonCoHoi(t.cac().cua(1).lines[0]);
      QVERIFY(bamNut(&m.win, "Yes"));
      if (!sauBep) {
        QTRY_VERIFY(lopTren(&m.win) && lopTren(&m.win)->findChild<NutBam*>("Close"));
        QVERIFY(bamNut(&m.win, "Close"));
        awaitTask(std::move(job));
        QCOMPARE(t.cac().cua(1).lines.size(), 2);
        continue;
      }
      QLineEdit* field = nullptr;
      QTRY_VERIFY((field = m.win.findChild<QLineEdit*>("matKhauDuyet")));
      field->setText("8888");
      emit field->returnPressed();
      awaitTask(std::move(job));
      QCOMPARE(t.cac().cua(1).lines.size(), 1);
      QCOMPARE(t.cac().cua(1).lines[0].name, QString("Cake"));
      QCOMPARE(t.bep()->huyBepTheoBan().value(1).size(), 1);
      QCOMPARE(t.bep()->huyBepTheoBan().value(1)[0].sl, 3);
      const QString& file = c.file;
      // The removal and its cancellation ticket reach the disk together, long before the
      // debounced save: a kill now loses neither.
      QTRY_COMPARE(dbt::str(file, "SELECT json_array_length(payload, '$.lines') FROM open_orders WHERE table_no = 1"), QString("1"));
      QTRY_VERIFY(dbt::str(file, "SELECT value FROM app_settings WHERE key = 'bep.huy_cho'").contains("\"ten\":\"Tea\""));
      QCOMPARE(dbt::str(file, "SELECT json_extract(payload, '$.print_state') || ' ' || json_extract(payload, '$.qty_kitchen') || ' ' || "
                              "json_extract(payload, '$.meta.kieu') || ' ' || json_extract(payload, '$.amount') FROM sync_queue "
                              "WHERE json_extract(payload, '$.action') = 'void_item'"),
               QString("bep 3 xoa_dong 7.5"));
    }
  }

  // Voiding: one "void_item" of kind "huy_don" per line before "void_order"; a deposit keeps
  // the table booked. An empty table that is not open is reported free.
  void huyDon() {
    Cua c(R"({})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    t.capNhat([&] {
      DonBan& d = t.cac().cua(2);
      d.openedAt = QDateTime::currentDateTime();
      d.code = "DH.X.7";
      d.lines = {CartLine("1", "11", "Tea", 2, 2.5), CartLine("2", "21", "Cake", 1, 4), CartLine("1", "12", "Tea L", 1, 3)};
      d.coc = CocBan{"cash", 5, "C5", 10};
      t.banHienTai() = 2;
    });
    auto job = t.deleteOrder();
    QVERIFY(bamNut(&m.win, "OK"));
    awaitTask(std::move(job));
    const QString& file = c.file;
    QCOMPARE(dbt::rows(file, "SELECT json_extract(payload, '$.action') || ' ' || ifnull(json_extract(payload, '$.meta.kieu'), '') "
                             "FROM sync_queue ORDER BY rowid"),
             (QStringList{"void_item huy_don", "void_item huy_don", "void_item huy_don", "void_order "}));
    QVERIFY(!t.cac().banCoMo(2));
    QVERIFY(t.cac().datTruoc.contains(2));
    QCOMPARE(t.cac().cua(2).coc->tien, 10.0);
    QCOMPARE(t.tinNhan(), QString("Order voided (audited)."));
    t.capNhat([&] { t.banHienTai() = 6; });
    awaitTask(t.deleteOrder());
    QCOMPARE(t.tinNhan(), QString("Table 6 is free"));
  }

  // On a store table sync a void and the close of an empty table end the order on the store
  // server: the other terminals lose the table, and it never comes back to either side.
  void huyDonDongTrenMayChu() {
    Cua c(R"({})");
    QTemporaryDir dir;
    auto kho = std::make_shared<KhoBan>(std::make_shared<LuuKhoTep>(dir.path() + "/kho.json"), 4);
    awaitTask(kho->nap());
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    // Once the LAN side has started (its tick exists) the gate it set stays: this one.
    QTRY_VERIFY(t.noiLan() && t.noiLan()->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly));
    t.noiLan()->taoDongBo(std::make_shared<CongNoiBo>(kho, 7, QStringLiteral("POS 2")));
    MayLanThu b(QStringLiteral("B"), std::make_shared<CongNoiBo>(kho, 7, QStringLiteral("POS 9")));
    t.capNhat([&] {
      for (const qint64 so : {2, 4}) {
        DonBan& d = t.cac().cua(so);
        d.openedAt = QDateTime::currentDateTime();
        d.uuid = QStringLiteral("u%1").arg(so);
      }
      t.cac().cua(2).lines = {CartLine("1", "11", "Tea", 2, 2.5)};
      t.banHienTai() = 2;
    });
    awaitTask(t.noiLan()->dongBo()->dayVaCho(2));
    awaitTask(t.noiLan()->dongBo()->dayVaCho(4));
    b.keo();
    QVERIFY(b.ban.contains(2) && b.ban.contains(4));
    auto job = t.deleteOrder();
    QVERIFY(bamNut(&m.win, "OK"));
    awaitTask(std::move(job));
    t.capNhat([&] { t.banHienTai() = 4; });
    auto close = t.deleteOrder();
    QVERIFY(bamNut(&m.win, "OK"));
    awaitTask(std::move(close));
    // The closes go out (one send at a time; the tick sends what waits); B's pulls see the
    // tables go.
    const auto bMat = [&] {
      awaitTask(t.noiLan()->dongBo()->keo());
      b.keo();
      return !b.ban.contains(2) && !b.ban.contains(4);
    };
    QTRY_VERIFY(bMat());
    // The store takes a close into memory before it is on disk, and answers after: B may see the
    // table go before A has the answer.
    QTRY_COMPARE(t.noiLan()->dongBo()->soChuaLen(), 0);
    awaitTask(t.noiLan()->dongBo()->keo());
    b.keo();
    QVERIFY(!t.cac().banCoMo(2) && !t.cac().banCoMo(4));
    QVERIFY(!b.ban.contains(2) && !b.ban.contains(4));
  }

  // The panel's "Print": the provisional bill on the bill printer marks the lines billed and
  // counts the print; without lines it says so.
  void inTamTinh() {
    Cua c(R"({})");
    MayInGia may;
    QVERIFY(may.batDau());
    awaitTask(c.db->setSetting("printers.bill", QString(R"({"ip":"127.0.0.1","port":%1})").arg(may.port())));
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    t.capNhat([&] { t.banHienTai() = 1; });
    awaitTask(t.printBill());
    QCOMPARE(t.tinNhan(), QString("No items"));
    t.capNhat([&] {
      t.cac().cua(1).openedAt = QDateTime::currentDateTime();
      t.cac().cua(1).lines = {CartLine("1", "11", "Tea", 2, 2.5)};
    });
    awaitTask(t.printBill());
    const DonBan& d = t.cac().cua(1);
    QVERIFY(d.daInBill);
    QCOMPARE(d.lanIn, 1);
    QCOMPARE(d.lines[0].billQty, 2);
    QTRY_VERIFY(!may.duLieu().isEmpty());
    QCOMPARE(soBanGhi(c.file, "print_provisional"), 1);
  }
};

namespace chon_mon_thu {

// The named field of the window's top dialog, once it shows; null when none came.
QLineEdit* oTren(QWidget* win, const char* name) {
  return choDen([&] { return lopTren(win) ? lopTren(win)->findChild<QLineEdit*>(name) : nullptr; });
}

QStringList banGhi(const QString& file, const QString& fields) {
  return dbt::rows(file, "SELECT " + fields + " FROM sync_queue WHERE sync_type = 'order_log' AND "
                                              "json_extract(payload, '$.action') NOT IN ('open_table', 'approve_ok') ORDER BY rowid");
}

}  // namespace chon_mon_thu

// Editing an order: the line editor's save under the change rules, the line and order
// discounts, VAT and the timer of a timed line, each with its audit record.
class SuaDonManHinhTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }
  void cleanup() { vpDongHopMo(); }

  // 5 to 2 with 3 sent to the kitchen: the approval is asked, one unit goes to a cancellation
  // ticket and the line keeps 2 as sent; the records follow in order.
  void suaDongGiamSl() {
    const QString sha = duyet_quan_ly::bam("8888");
    Cua c(QString(R"({"change_after_kitchen":"1","change_password_sha":"%1"})").arg(sha));
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    QTRY_VERIFY(!t.caiDatQuan().bamMatKhauSuaDon().isEmpty());
    t.capNhat([&] {
      t.cac().cua(1).openedAt = QDateTime::currentDateTime();
      t.cac().cua(1).lines = {CartLine("1", "11", "Tea", 5, 2.5, {.sentQty = 3, .uid = "te"})};
      t.banHienTai() = 1;
    });
    auto job = t.editLine(t.cac().cua(1).lines[0]);
    QLineEdit* sl = oTren(&m.win, "soLuong");
    QVERIFY(sl);
    QCOMPARE(sl->text(), QString("5"));
    QVERIFY(bamNut(&m.win, "phimSl_C"));
    QVERIFY(bamNut(&m.win, "phimSl_2"));
    QCOMPARE(sl->text(), QString("2"));
    QVERIFY(bamNut(&m.win, "Save"));
    QLineEdit* pw = oTren(&m.win, "matKhauDuyet");
    QVERIFY(pw);
    pw->setText("8888");
    emit pw->returnPressed();
    awaitTask(std::move(job));
    const CartLine& l = t.cac().cua(1).lines[0];
    QCOMPARE(l.qty, 2);
    QCOMPARE(l.sentQty, 2);
    QCOMPARE(t.bep()->huyBepTheoBan().value(1).size(), 1);
    QCOMPARE(t.bep()->huyBepTheoBan().value(1)[0].sl, 1);
    QCOMPARE(banGhi(c.file, "json_extract(payload, '$.action') || ' ' || ifnull(json_extract(payload, '$.meta.kieu'), '') || ' ' || "
                            "ifnull(json_extract(payload, '$.qty_kitchen'), '')"),
             QStringList{"void_item sua_sl 1"});
  }

  // A note alone on a line with a discount still writes "line_discount"; a raise of the
  // quantity asks no rule; an unchanged price writes no "price_override".
  void suaGhiChuVanGhiGiam() {
    Cua c(R"({"change_allow":"0"})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    QTRY_VERIFY(!t.caiDatQuan().suaDonDangMo());
    t.capNhat([&] {
      t.cac().cua(1).openedAt = QDateTime::currentDateTime();
      t.cac().cua(1).lines = {CartLine("1", "11", "Tea", 2, 10, {.giamPt = 10, .uid = "te"})};
      t.banHienTai() = 1;
    });
    auto job = t.editLine(t.cac().cua(1).lines[0]);
    QVERIFY(oTren(&m.win, "soLuong"));
    QVERIFY(oTren(&m.win, "giamDong"));
    QCOMPARE(oTren(&m.win, "giamDong")->text(), QString("10"));
    QVERIFY(bamNut(&m.win, QString("tag_") + NgonNgu::dich("No onion")));
    QVERIFY(bamNut(&m.win, "phimSl_3"));  // 23 units: a raise
    QVERIFY(bamNut(&m.win, "Save"));
    awaitTask(std::move(job));
    const CartLine& l = t.cac().cua(1).lines[0];
    QCOMPARE(l.qty, 23);
    QCOMPARE(l.note, NgonNgu::dich("No onion"));
    QCOMPARE(l.reduction(), 23.0);
    QCOMPARE(banGhi(c.file, "json_extract(payload, '$.action') || ' ' || json_extract(payload, '$.new_value') || ' ' || "
                            "json_extract(payload, '$.amount')"),
             QStringList{"line_discount 10% 23.0"});
  }

  // The line-discount dialog: 150 % is refused in words and changes nothing, 100 % gives the
  // whole line; lowering it asks nothing.
  void giamDong() {
    Cua c(R"({})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    t.capNhat([&] {
      t.cac().cua(1).openedAt = QDateTime::currentDateTime();
      t.cac().cua(1).lines = {CartLine("1", "11", "Tea", 2, 25, {.uid = "te"})};
      t.banHienTai() = 1;
    });
    auto job = t.suaGiamDong(t.cac().cua(1).lines[0]);
    QLineEdit* f = oTren(&m.win, "giamDong");
    QVERIFY(f);
    QCOMPARE(f->text(), QString());
    QCOMPARE(lopTren(&m.win)->findChild<Text*>("xemGiam")->text(), QString("No discount"));
    f->setText("150");
    QVERIFY(bamNut(&m.win, "OK"));
    awaitTask(std::move(job));
    QCOMPARE(t.cac().cua(1).lines[0].reduction(), 0.0);
    QCOMPARE(t.tinNhan(), QString("Enter a percentage from 0 to 100."));
    auto whole = t.suaGiamDong(t.cac().cua(1).lines[0]);
    f = oTren(&m.win, "giamDong");
    QVERIFY(f);
    f->setText("100");
    QVERIFY(bamNut(&m.win, "OK"));
    awaitTask(std::move(whole));
    QCOMPARE(t.cac().cua(1).lines[0].reduction(), 50.0);
    auto lower = t.suaGiamDong(t.cac().cua(1).lines[0]);
    f = oTren(&m.win, "giamDong");
    QVERIFY(f);
    QCOMPARE(f->text(), QString("100"));
    f->setText("5");
    QVERIFY(bamNut(&m.win, "OK"));
    awaitTask(std::move(lower));
    QCOMPARE(t.cac().cua(1).lines[0].giamPt, 5.0);
    QCOMPARE(banGhi(c.file, "json_extract(payload, '$.action') || ' ' || json_extract(payload, '$.new_value')"),
             (QStringList{"line_discount 100%", "line_discount 5%"}));
  }

  // The order discount asks the rule only when it rises on a table with kitchen items; the VAT
  // field starts with the VAT in force, so OK unedited keeps 7.5.
  void giamCaDonVaVat() {
    Cua c(R"({"vat_on":"1","vat_value":"7.5"})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    QTRY_VERIFY(t.caiDatQuan().coVat());
    t.capNhat([&] {
      t.cac().cua(1).openedAt = QDateTime::currentDateTime();
      t.cac().cua(1).lines = {CartLine("1", "11", "Tea", 4, 25, {.sentQty = 1, .uid = "te"})};
      t.banHienTai() = 1;
    });
    // A raise after the kitchen: a cashier is refused with the kitchen text.
    auto raise = t.editDiscount();
    QVERIFY(oTren(&m.win, "giamCaDon"));
    oTren(&m.win, "giamCaDon")->setText("10");
    QVERIFY(bamNut(&m.win, "OK"));
    QTRY_VERIFY(lopTren(&m.win) && lopTren(&m.win)->findChild<NutBam*>("Close"));
    QVERIFY(bamNut(&m.win, "Close"));
    awaitTask(std::move(raise));
    QVERIFY(!t.cac().cua(1).disc);
    // As an amount of 1,000 on a table without kitchen items: cut when the totals read it.
    t.cac().cua(1).lines[0].sentQty = 0;
    auto amount = t.editDiscount();
    QVERIFY(oTren(&m.win, "giamCaDon"));
    QVERIFY(bamNut(&m.win, "kieuTien"));
    QVERIFY(oTren(&m.win, "giamCaDon"));
    QCOMPARE(oTren(&m.win, "giamCaDon")->text(), QString());
    QVERIFY(oTren(&m.win, "giamCaDon"));
    oTren(&m.win, "giamCaDon")->setText("1,000");
    QVERIFY(bamNut(&m.win, "OK"));
    awaitTask(std::move(amount));
    QCOMPARE(t.cac().cua(1).discAmt, std::optional<double>(1000));
    QVERIFY(!t.cac().cua(1).disc);
    // VAT: unedited.
    auto vat = t.editVat();
    QVERIFY(oTren(&m.win, "vat"));
    QCOMPARE(oTren(&m.win, "vat")->text(), QString("7.5"));
    QCOMPARE(oTren(&m.win, "vat")->placeholderText(), QString("e.g. 10"));  // the hint in the language shown
    QVERIFY(bamNut(&m.win, "OK"));
    awaitTask(std::move(vat));
    QCOMPARE(t.cac().cua(1).vat, std::optional<double>(7.5));
    // VAT 0 after the kitchen: a lowering, refused for a cashier; a negative surcharge on a
    // table whose units are not yet sent is a lowering that goes on.
    t.cac().cua(1).lines[0].sentQty = 1;
    auto vat0 = t.editVat();
    QVERIFY(oTren(&m.win, "vat"));
    oTren(&m.win, "vat")->setText("0");
    QVERIFY(bamNut(&m.win, "OK"));
    QTRY_VERIFY(lopTren(&m.win) && lopTren(&m.win)->findChild<NutBam*>("Close"));
    QVERIFY(bamNut(&m.win, "Close"));
    awaitTask(std::move(vat0));
    QCOMPARE(t.cac().cua(1).vat, std::optional<double>(7.5));
    t.cac().cua(1).lines[0].sentQty = 0;
    auto phuThu = t.editSurcharge();
    QVERIFY(oTren(&m.win, "phuThu"));
    QCOMPARE(oTren(&m.win, "phuThu")->text(), QString());
    QVERIFY(oTren(&m.win, "phuThu"));
    oTren(&m.win, "phuThu")->setText("-2");
    QVERIFY(bamNut(&m.win, "OK"));
    awaitTask(std::move(phuThu));
    QCOMPARE(t.cac().cua(1).surcharge, std::optional<double>(-2));
    QCOMPARE(banGhi(c.file, "json_extract(payload, '$.action') || ' ' || ifnull(json_extract(payload, '$.new_value'), json_extract(payload, '$.amount'))"),
             (QStringList{"discount_override $1000.00", "vat_override 7.5%", "surcharge -2.0"}));
  }

  // The order note: a cashier without "seller_edit_note" is refused naming the action; a
  // manager's tags toggle in the field and the note is audited. The promotion switch: off with
  // the promotion and its amount, on again.
  void ghiChuVaKhuyenMai() {
    Cua c(R"({"seller_edit_note":"0"})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    QTRY_VERIFY(!t.caiDatQuan().suaGhiChu());
    t.dsKhuyenMai() = {KhuyenMai::tuJson(Json{{"id", 7}, {"name", "Ten off"}, {"discount_type", "percent"}, {"value", 10}})};
    t.capNhat([&] {
      t.cac().cua(1).openedAt = QDateTime::currentDateTime();
      t.cac().cua(1).lines = {CartLine("1", "11", "Tea", 4, 25, {.uid = "te"})};
      t.banHienTai() = 1;
    });
    auto refused = t.editOrderNote();
    QTRY_VERIFY(lopTren(&m.win) && lopTren(&m.win)->findChild<NutBam*>("Close"));
    QStringList texts;
    for (Text* x : lopTren(&m.win)->findChildren<Text*>()) texts << x->text();
    QVERIFY2(texts.join(' ').contains("edit the order note"), qPrintable(texts.join(' ')));
    QVERIFY(bamNut(&m.win, "Close"));
    awaitTask(std::move(refused));
    // A manager now.
    awaitTask(c.session->luuQuyen({}, QStringList{"quan_ly"}));
    auto note = t.editOrderNote();
    QPlainTextEdit* field = nullptr;
    QTRY_VERIFY(lopTren(&m.win) && (field = lopTren(&m.win)->findChild<QPlainTextEdit*>("ghiChu")));
    field->setPlainText("deliver at 18:00");
    QVERIFY(bamNut(&m.win, "tag_Rush order"));
    QVERIFY(bamNut(&m.win, "tag_VIP guest"));
    QVERIFY(bamNut(&m.win, "tag_Rush order"));
    QCOMPARE(field->toPlainText(), QString("deliver at 18:00, VIP guest"));
    QVERIFY(bamNut(&m.win, "Save"));
    awaitTask(std::move(note));
    QCOMPARE(t.cac().cua(1).note, std::optional<QString>("deliver at 18:00, VIP guest"));
    awaitTask(t.doiKm());
    QVERIFY(t.cac().cua(1).kmOff);
    awaitTask(t.doiKm());
    QVERIFY(!t.cac().cua(1).kmOff);
    QCOMPARE(banGhi(c.file, "json_extract(payload, '$.action') || ' ' || json_extract(payload, '$.new_value')"),
             (QStringList{"order_note deliver at 18:00, VIP guest", "promotion_off Ten off \u221210.00", "promotion_on Ten off"}));
  }

  // Stop and resume of a timed line, with their records; the line's box opens the same dialog.
  void dongGio() {
    Cua c(R"({})");
    ManHinh m;
    PosScreenThu t = m.thu();
    QTRY_VERIFY(t.catalogBan().coMonDeBan());
    const QDateTime batDau = QDateTime::currentDateTime().addSecs(-3600);
    t.capNhat([&] {
      t.cac().cua(1).openedAt = batDau;
      t.cac().cua(1).lines = {
          CartLine("1", "11", "Pool", 1, 20, {.sentQty = CartLine::kSentTinhGio, .uid = "po", .gioBatDau = batDau, .luatGio = LuatGio{}})};
      t.banHienTai() = 1;
    });
    auto stop = t.suaGiamDong(t.cac().cua(1).lines[0]);
    QVERIFY(bamNut(&m.win, "stop"));
    awaitTask(std::move(stop));
    QVERIFY(t.cac().cua(1).lines[0].gioKetThuc);
    QCOMPARE(t.cac().cua(1).lines[0].qty, 1);
    auto resume = t.editLine(t.cac().cua(1).lines[0]);
    QTRY_VERIFY(lopTren(&m.win) && lopTren(&m.win)->findChild<Text*>("chuDongGio"));
    QVERIFY(lopTren(&m.win)->findChild<Text*>("chuDongGio")->text().contains("Stopped."));
    QVERIFY(bamNut(&m.win, "resume"));
    awaitTask(std::move(resume));
    QVERIFY(!t.cac().cua(1).lines[0].gioKetThuc);
    QCOMPARE(banGhi(c.file, "json_extract(payload, '$.action')"), (QStringList{"timer_stop", "timer_resume"}));
  }
};

VP_TEST(SuaDonManHinhTest)
VP_TEST(DonBanTest)
#include "chon_mon_test.moc"
