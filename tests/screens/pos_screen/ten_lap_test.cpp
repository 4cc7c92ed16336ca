// Names and notes from outside (the back end, other terminals, guests, the web) are drawn as
// isolated runs wherever the screens draw them, in both layouts, so that what they hold cannot
// reorder the text beside them. Each row puts a right-to-left name in one place, renders the
// real widget into a paint device that keeps the text items (tests/support/chu_ve_thu.h) and
// looks for the name between its isolate's marks.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPainter>
#include <QTest>

#include "await_task.h"
#include "base/chay_nen.h"
#include "chu_ve_thu.h"
#include "hotel/so_do_phong.h"
#include "order/anh_khach.h"
#include "order/khuyen_mai.h"
#include "order/man_hinh_ban.h"
#include "order/nhom_yeu_thich.h"
#include "order/so_do_ban.h"
#include "order/sua_nhom_yeu_thich.h"
#include "phien_thu.h"
#include "pos_screen_thu.h"
#include "screens/hotel/man_hinh_phong.h"
#include "screens/kit/theme.h"
#include "screens/nhom_yeu_thich/nhom_yeu_thich.h"
#include "screens_fixture.h"
#include "test_registry.h"

namespace ten_lap_thu {

// A right-to-left name of its own for each place, so that the same name drawn isolated
// elsewhere proves nothing of this one.
QString ten(int k) {
  return QString(QChar(char16_t(0x05D0 + k % 27))) + QChar(char16_t(0x05D0 + k / 27)) + QChar(char16_t(0x05E9)) +
         QChar(char16_t(0x05EA));
}
enum : int { kMon, kNhom };  // the catalog's product and its category

struct Quay : PhienThu {
  Quay()
      : PhienThu(R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,"ten_nhan_vien":"Cam Cashier","vai_tro_pos":"thu_ngan"})") {
    awaitTask(db->ghiSanPham({ProductsCompanion::insert("1", ten(kMon), ten(kNhom))}));
    awaitTask(db->ghiBienThe({VariationsCompanion::insert("11", "1", {}, 2.0)}));
  }
};

// Graphite (the flat layout) for the length of a row.
struct Phang {
  Phang() {
    if (!PosMau::laPhang()) PosMau::doiThanChi();
  }
  ~Phang() {
    if (PosMau::laPhang()) PosMau::doiThanChi();
  }
};

// What a row sets up: the sales screen, made when first asked for, or a widget of its own.
struct Cho {
  Quay q;
  std::optional<Phang> phang;
  QWidget win;
  PosScreen* screen = nullptr;
  std::unique_ptr<QWidget> rieng;

  PosScreenThu manHinh(bool laPhang = false) {
    if (!screen) {
      if (laPhang) phang.emplace();
      screen = new PosScreen(&win);
      screen->resize(1600, 900);
      vpCuaSo(win, QSize(1600, 900));
      vpChoManHinhBan(screen);
    }
    return PosScreenThu(screen);
  }
  QWidget* mot(QWidget* w, QSize kich = QSize(900, 700)) {
    rieng.reset(w);
    return vpCuaSo(*w, kich);
  }
};

// Table 3 open and current, with one line; sua changes the line or the table before it is drawn.
void banBa(PosScreenThu t, const std::function<void(DonBan&, CartLine&)>& sua) {
  awaitTask(t.moBanMoi(3));
  t.capNhat([&] {
    CartLine l(QStringLiteral("1"), QStringLiteral("11"), QStringLiteral("Tea"), 1, 2.0);
    l.uid = QStringLiteral("a");
    DonBan& d = t.cac().cua(3);
    sua(d, l);
    d.lines << l;
    t.banHienTai() = 3;
  });
  t.chonBan(3);
}

// A web order waiting for table 5; sua fills what it carries.
void donWeb(PosScreenThu t, Json rec) {
  rec["id"] = 71;
  rec["table_number"] = rec.value("table_number", Json(5));
  rec["total"] = 4;
  rec["created_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
  if (!rec.contains("items")) rec["items"] = Json::array({{{"qty", 2}, {"name", "Tea"}}});
  t.capNhat([&] { t.donWeb() = {rec}; });
  t.moTab(man_hinh_ban::kDonCho);
}

// The floor plan with one area, stored before the screen reads it.
PosScreenThu khu(Cho& c, const QString& ten) {
  SoDoBan s;
  s.khu = {KhuVuc{ten, {1, 2}}};
  awaitTask(c.q.db->setSetting("so_do_ban", s.sangJson()));
  return c.manHinh();
}

Json km(const QString& ten) { return Json{{"id", 7}, {"name", ten.toStdString()}, {"discount_type", "percent"}, {"value", 10}}; }

std::string u8(const QString& s) { return s.toStdString(); }

// The favourites editor over the catalog's product and one group.
QWidget* suaNhom(Cho& c, const QString& tenNhom) {
  MonChon m;
  m.id = QStringLiteral("11");
  m.ten = ten(kMon);
  m.nhom = ten(kNhom);
  m.gia = 2;
  const NhomYeuThich nhom = NhomYeuThich::tuJson(QStringLiteral(R"({"nhom":[{"ten":"%1","mon":["11"]}]})").arg(tenNhom));
  auto* v = new SuaNhomView({m}, nhom);
  QWidget* w = c.mot(v, QSize(1100, 700));
  v->chon(0);
  return w;
}

// A room tile of the board. It shows a picture of itself once drawn: the row renders its
// drawing, which goes straight to the paint device.
class PhongVeThang : public QWidget {
 public:
  explicit PhongVeThang(const OPhong& p) : o_(new OPhongVe(this)) {
    o_->datPhong(p, false);
    o_->resize(220, 150);
    o_->hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter g(this);
    o_->ve(g);
  }

 private:
  OPhongVe* o_;
};

QWidget* phong(Cho& c, const std::function<void(OPhong&)>& sua) {
  OPhong p;
  p.so = QStringLiteral("101");
  p.hang = QStringLiteral("Deluxe");
  p.tenBuong = QStringLiteral("Clean");
  sua(p);
  return c.mot(new PhongVeThang(p), QSize(220, 150));
}

struct Noi {
  const char* chon;  // the row's name
  int k;             // its name's number
  std::function<QWidget*(Cho&, const QString&)> dat;
  int lan = 1;  // the places of the row that draw the name: it is drawn that often once ready
};

const std::vector<Noi>& cacNoi() {
  static const std::vector<Noi> ds = {
      // The classic layout.
      {"classic: product tile", kMon, [](Cho& c, const QString&) {
         c.manHinh();
         return &c.win;
       }},
      {"classic: order line", 10, [](Cho& c, const QString& ten) {
         banBa(c.manHinh(), [&](DonBan&, CartLine& l) { l.name = ten; });
         return &c.win;
       }},
      {"classic: order line's note", 11, [](Cho& c, const QString& ten) {
         banBa(c.manHinh(), [&](DonBan&, CartLine& l) { l.note = ten; });
         return &c.win;
       }},
      {"classic: order's customer", 12, [](Cho& c, const QString& ten) {
         banBa(c.manHinh(), [&](DonBan& d, CartLine&) { d.customer = ten; });
         return &c.win;
       }},
      {"classic: order note", 13, [](Cho& c, const QString& ten) {
         banBa(c.manHinh(), [&](DonBan& d, CartLine&) { d.note = ten; });
         return &c.win;
       }},
      {"classic: promotion", 14, [](Cho& c, const QString& ten) {
         PosScreenThu t = c.manHinh();
         t.dsKhuyenMai() = {KhuyenMai::tuJson(km(ten))};
         banBa(t, [](DonBan&, CartLine&) {});
         return &c.win;
       }},
      {"classic: area tab", 15, [](Cho& c, const QString& ten) {
         khu(c, ten);
         return &c.win;
       }},
      {"classic: area chosen (tab and title)", 16, [](Cho& c, const QString& ten) {
         PosScreenThu t = khu(c, ten);
         t.capNhat([&] { t.khuDangChon() = 1; });
         return &c.win;
       }, 2},
      // The products tab.
      {"products tab: product row", kMon, [](Cho& c, const QString&) {
         PosScreenThu t = c.manHinh();
         t.capNhat([&] {
           t.tabHienTai() = man_hinh_ban::kSanPham;
           t.nhomSpDangXem() = ten(kNhom);
         });
         return static_cast<QWidget*>(t.tabSp());
       }},
      {"products tab: a hit's category", kNhom, [](Cho& c, const QString&) {
         PosScreenThu t = c.manHinh();
         t.capNhat([&] {
           t.tabHienTai() = man_hinh_ban::kSanPham;
           t.tuKhoa() = ten(kMon);
         });
         return static_cast<QWidget*>(t.tabSp());
       }},
      {"products tab: category card", kNhom, [](Cho& c, const QString&) {
         PosScreenThu t = c.manHinh();
         t.capNhat([&] { t.tabHienTai() = man_hinh_ban::kSanPham; });
         return static_cast<QWidget*>(t.tabSp());
       }},
      // The flat layout.
      {"flat: order line", 20, [](Cho& c, const QString& ten) {
         PosScreenThu t = c.manHinh(true);
         banBa(t, [&](DonBan&, CartLine& l) { l.name = ten; });
         t.tcSangThucDon(3);
         return t.tc()->goc;
       }},
      {"flat: order line's note", 21, [](Cho& c, const QString& ten) {
         PosScreenThu t = c.manHinh(true);
         banBa(t, [&](DonBan&, CartLine& l) { l.note = ten; });
         t.tcSangThucDon(3);
         return t.tc()->goc;
       }},
      {"flat: order's customer", 22, [](Cho& c, const QString& ten) {
         PosScreenThu t = c.manHinh(true);
         banBa(t, [&](DonBan& d, CartLine&) { d.customer = ten; });
         t.tcSangThucDon(3);
         return t.tc()->goc;
       }},
      {"flat: order note", 23, [](Cho& c, const QString& ten) {
         PosScreenThu t = c.manHinh(true);
         banBa(t, [&](DonBan& d, CartLine&) { d.note = ten; });
         t.tcSangThucDon(3);
         return t.tc()->goc;
       }},
      {"flat: promotion", 24, [](Cho& c, const QString& ten) {
         PosScreenThu t = c.manHinh(true);
         t.dsKhuyenMai() = {KhuyenMai::tuJson(km(ten))};
         banBa(t, [](DonBan&, CartLine&) {});
         t.tcSangThucDon(3);
         return t.tc()->goc;
       }},
      {"flat: booked table tile's customer", 25, [](Cho& c, const QString& ten) {
         PosScreenThu t = c.manHinh(true);
         t.capNhat([&] {
           t.cac().datTruoc.insert(4);
           t.cac().cua(4).customer = ten;
         });
         return t.tc()->goc;
       }},
      // Customers.
      {"customers tab", 30, [](Cho& c, const QString& ten) {
         awaitTask(c.q.db->ghiKhach({CustomersCompanion::insert("C1", ten, QString("0901"))}));
         PosScreenThu t = c.manHinh();
         awaitTask(t.napKhach());
         t.moTab(man_hinh_ban::kKhachHang);
         return &c.win;
       }},
      // Pending orders: an open table's row and a web order's card.
      {"pending orders: open table's customer", 40, [](Cho& c, const QString& ten) {
         PosScreenThu t = c.manHinh();
         banBa(t, [&](DonBan& d, CartLine&) { d.customer = ten; });
         t.moTab(man_hinh_ban::kDonCho);
         return &c.win;
       }},
      {"pending orders: guest", 41, [](Cho& c, const QString& ten) {
         donWeb(c.manHinh(), Json{{"customer_name", u8(ten)}});
         return &c.win;
       }},
      {"pending orders: item", 42, [](Cho& c, const QString& ten) {
         donWeb(c.manHinh(), Json{{"items", Json::array({{{"qty", 2}, {"name", u8(ten)}}})}});
         return &c.win;
       }},
      {"pending orders: item's note", 43, [](Cho& c, const QString& ten) {
         donWeb(c.manHinh(), Json{{"items", Json::array({{{"qty", 2}, {"name", "Tea"}, {"note", u8(ten)}}})}});
         return &c.win;
       }},
      {"pending orders: item's quantity", 46, [](Cho& c, const QString& ten) {
         donWeb(c.manHinh(), Json{{"items", Json::array({{{"qty", u8(ten)}, {"name", "Tea"}}})}});
         return &c.win;
       }},
      {"pending orders: order note", 44, [](Cho& c, const QString& ten) {
         donWeb(c.manHinh(), Json{{"note", u8(ten)}});
         return &c.win;
       }},
      {"pending orders: table sent", 45, [](Cho& c, const QString& ten) {
         donWeb(c.manHinh(), Json{{"table_number", u8(ten)}});
         return &c.win;
       }},
      // The invoice search's rows.
      {"invoice search: customer", 50, [](Cho& c, const QString& ten) {
         PosScreenThu t = c.manHinh();
         t.capNhat([&] { t.tabHienTai() = man_hinh_ban::kTimHoaDon; });
         static QList<Json> hang;
         hang = {Json{{"id", 9}, {"invoice_no", "BL.1"}, {"date", "2026-01-02 10:00:00"}, {"customer", u8(ten)}, {"total", 4},
                      {"paid", 4}, {"status", "paid"}}};
         TimHoaDonView::TrangThai tt;
         tt.dong = &hang;
         tt.phienBan = 77;
         t.timHd()->capNhat(tt);
         return static_cast<QWidget*>(t.timHd());
       }},
      // The favourites editor.
      {"favourites: product", kMon, [](Cho& c, const QString&) { return suaNhom(c, QStringLiteral("Drinks")); }},
      {"favourites: product's category", kNhom, [](Cho& c, const QString&) { return suaNhom(c, QStringLiteral("Drinks")); }},
      {"favourites: group card and heading", 60, [](Cho& c, const QString& ten) { return suaNhom(c, ten); }, 2},
      {"favourites: deleting a group", 61, [](Cho& c, const QString& ten) {
         QWidget* w = suaNhom(c, ten);
         app::chayNen(static_cast<SuaNhomView*>(w)->xoa(0));
         return w;
       }, 3},
      // The room board's tile.
      {"room: guest", 70, [](Cho& c, const QString& ten) {
         return phong(c, [&](OPhong& p) {
           LuotO l;
           l.id = 1;
           l.khach = ten;
           l.tenKieu = QStringLiteral("Night");
           p.luot = l;
         });
       }},
      {"room: guest booked", 71, [](Cho& c, const QString& ten) {
         return phong(c, [&](OPhong& p) {
           KhachDen k;
           k.khach = ten;
           k.denLuc = QStringLiteral("2026-01-02 14:00:00");
           p.khachDen = k;
         });
       }},
      {"room: lock reason", 72, [](Cho& c, const QString& ten) {
         return phong(c, [&](OPhong& p) {
           p.khoa = true;
           p.lyDoKhoa = ten;
         });
       }},
  };
  return ds;
}

}  // namespace ten_lap_thu

using namespace ten_lap_thu;

class TenLapTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }
  void cleanup() { vpDongHopMo(); }

  // Each place draws its name between FSI and PDI.
  void outsideNamesDrawnIsolated_data() {
    QTest::addColumn<int>("i");
    for (size_t i = 0; i < cacNoi().size(); ++i) QTest::newRow(cacNoi()[i].chon) << int(i);
  }
  void outsideNamesDrawnIsolated() {
    QFETCH(int, i);
    const Noi& n = cacNoi()[size_t(i)];
    const QString name = ten(n.k);
    Cho c;
    QWidget* w = n.dat(c, name);
    QVERIFY(w);
    QStringList manh;
    // Drawn once the screen has laid out what the row changed (a widget added to a shown one
    // shows at the next turn of the event loop).
    QTRY_VERIFY2(ChuVeThu::noi(manh = ChuVeThu::cua(w)).count(name) >= n.lan, "the name was never drawn in each place");
    QVERIFY2(ChuVeThu::coLap(manh, name), qPrintable(ChuVeThu::quanh(manh, name)));
  }

  // A name too long for one line of its product tile is drawn on two, each an isolated run.
  void productTileNameOnTwoLinesIsolated() {
    QStringList tu;
    for (int k = 90; k < 94; ++k) tu << ten(k);
    Cho c;
    awaitTask(c.q.db->ghiSanPham({ProductsCompanion::insert("2", tu.join(QLatin1Char(' ')), ten(kNhom))}));
    awaitTask(c.q.db->ghiBienThe({VariationsCompanion::insert("21", "2", {}, 3.0)}));
    c.manHinh();
    QStringList manh;
    QTRY_VERIFY2(ChuVeThu::noi(manh = ChuVeThu::cua(&c.win)).contains(tu.first()), "the name was never drawn");
    for (const QString& t : tu) QVERIFY2(ChuVeThu::trongLap(manh, t), qPrintable(ChuVeThu::quanh(manh, t)));
    // On two lines: its first word and its last in isolates of their own.
    QVERIFY2(!ChuVeThu::noi(manh).contains(tu.first() + QLatin1Char(' ') + tu.last()), "drawn on one line");
  }

  // The customer display's page puts a line's text in one box: its name and its note go there
  // as isolated runs, the brackets and the time outside them.
  void customerDisplayLineIsolatesNameAndNote() {
    DauVaoAnhKhach v;
    v.bayGio = QDateTime::currentDateTime();
    CartLine l(QStringLiteral("1"), QStringLiteral("11"), ten(80), 1, 2.0);
    l.note = ten(81);
    v.lines = {l, CartLine(QStringLiteral("1"), QStringLiteral("11"), QStringLiteral("Tea"), 1, 2.0)};
    const Json a = anh_khach::lap(v);
    QCOMPARE(QString::fromStdString(a["mon"][0]["ten"].get<std::string>()), ChuVeThu::lap(ten(80)) + " (" + ChuVeThu::lap(ten(81)) + ")");
    QCOMPARE(QString::fromStdString(a["mon"][1]["ten"].get<std::string>()), QString("Tea"));
  }
};
VP_TEST(TenLapTest)
#include "ten_lap_test.moc"
