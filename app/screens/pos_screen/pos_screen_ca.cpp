// The end of the session: the takings of the session by method, the drawer count against the
// expected cash, the Z report on the bill printer, and closing the session, which locks the
// terminal. The figures come from payment/so_lieu_ca.
#include <functional>
#include <memory>

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QHBoxLayout>
#include <QScopeGuard>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "base/money.h"
#include "base/nhat_ky_app.h"
#include "base/notifier.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "main.h"
#include "payment/so_den.h"
#include "payment/so_lieu_ca.h"
#include "print/dong_in.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"

namespace {

const QString kGioCa = QStringLiteral("dd/MM HH:mm");
const QColor kMauDongCa(0xC6, 0x28, 0x28);

// One row: label left (translated by the text element), value right.
QWidget* dongSoLieuCa(const QString& nhan, const QString& gia, bool lon = false, Text** giaRa = nullptr) {
  auto* w = new QWidget();
  auto* r = new QHBoxLayout(w);
  r->setContentsMargins(0, 2, 0, 2);
  const int co = lon ? 18 : 15;
  const QFont::Weight dam = lon ? QFont::Bold : QFont::Normal;
  // A long label wraps, so that the amount beside it always shows whole (the indented rows
  // under the sales are short, and keep their indent).
  Text* l = phan_tu::chu(nhan, co, dam, [] { return PosMau::chu70(); });
  if (!nhan.startsWith(QLatin1Char(' '))) l->setXuongDong(true);
  r->addWidget(l, 1);
  Text* v = phan_tu::chu(gia, co, lon ? QFont::Bold : QFont::DemiBold, [] { return PosMau::chu(); });
  v->setCanh(Qt::AlignRight | Qt::AlignVCenter);
  r->addWidget(v);
  if (giaRa) *giaRa = v;
  return w;
}

QWidget* keCa() {
  auto* l = new QWidget();
  l->setFixedHeight(1);
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, PosMau::line());
  l->setPalette(p);
  return l;
}

// An amount as a money field of the shift holds it: at the base currency's decimals, ungrouped,
// as docTienCa reads it back.
QString tienTruong(double x) { return dangTien(TyGia::tron(TyGia::goc, x), TyGia::soLe(TyGia::goc)); }

// A typed amount of the shift, rounded once at the base currency's decimals (a drawer holds no
// part of its smallest unit).
so_lieu_ca::TienNhap docTienCa(const QString& text) {
  so_lieu_ca::TienNhap t = so_lieu_ca::docTien(text);
  if (!t.quaLon) t.tien = TyGia::tron(TyGia::goc, t.tien);
  return t;
}

// A money field with its currency code before it.
QWidget* oTienCa(const QString& nhan, const QString& batDau, const QString& ten, QLineEdit*& truong) {
  auto* w = new QWidget();
  auto* c = new QVBoxLayout(w);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(4);
  c->addWidget(phan_tu::chu(nhan, 13, QFont::DemiBold, [] { return PosMau::chu70(); }));
  auto* r = new QHBoxLayout();
  r->addWidget(phan_tu::chu(TyGia::goc + QLatin1Char(' '), 15, QFont::DemiBold, [] { return PosMau::chu(); }));
  truong = new QLineEdit(batDau, w);
  truong->setObjectName(ten);
  truong->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  truong->setMinimumWidth(110);
  r->addWidget(truong, 1);
  c->addLayout(r);
  return w;
}

// The two fields' texts of the End Session dialog, read by the rows and by the buttons.
struct TruongCa {
  QString tonDau = QStringLiteral("0");
  QString dem;
};

// The session's figures, as rows.
void dongCacSoLieu(QVBoxLayout* rows, const SoLieuCa& s, qint64 chuaLen, const QDateTime& batDau, bool khongDoc) {
  rows->addWidget(dongSoLieuCa(QStringLiteral("Session started"), batDau.toString(kGioCa)));
  rows->addWidget(dongSoLieuCa(QStringLiteral("End session"), QDateTime::currentDateTime().toString(kGioCa)));
  rows->addWidget(keCa());
  if (chuaLen > 0) {
    Text* canh = phan_tu::chu(
        ngon_ngu::tr("{0} invoices are not on the server yet — the shift report on the web will miss them until they are sent.", {chuaLen}),
        14, QFont::DemiBold, [] { return QColor(0xE5, 0x39, 0x35); });
    canh->setObjectName(QStringLiteral("chuaLen"));
    canh->setXuongDong(true);
    rows->addWidget(canh);
  }
  if (khongDoc) {
    // A shift whose kept figures could not be read is not shown as a shift without sales.
    Text* canh = phan_tu::chu(QStringLiteral("The shift kept on this terminal could not be read: the figures below miss what was sold before this sign-in. Call support before counting the drawer."),
                              14, QFont::DemiBold, [] { return QColor(0xE5, 0x39, 0x35); });
    canh->setObjectName(QStringLiteral("loiDocCa"));
    canh->setXuongDong(true);
    rows->addWidget(canh);
  }
  rows->addWidget(dongSoLieuCa(QStringLiteral("Orders"), QString::number(s.soDon)));
  rows->addWidget(dongSoLieuCa(QStringLiteral("Revenue"), tienHien(s.doanhThu), true));
  rows->addWidget(dongSoLieuCa(QStringLiteral("  Cash"), tienHien(s.tienMat)));
  rows->addWidget(dongSoLieuCa(QStringLiteral("  Transfer"), tienHien(s.chuyenKhoan)));
  if (s.tinhPhong > 0) rows->addWidget(dongSoLieuCa(QStringLiteral("  Charged to rooms"), tienHien(s.tinhPhong)));
  if (s.theTraTruoc > 0) rows->addWidget(dongSoLieuCa(QStringLiteral("  Prepaid cards"), tienHien(s.theTraTruoc)));
  if (s.ghiNo > 0) rows->addWidget(dongSoLieuCa(QStringLiteral("  On credit (debt)"), tienHien(s.ghiNo)));
  if (s.truCoc > 0) rows->addWidget(dongSoLieuCa(QStringLiteral("  Paid from deposits"), tienHien(s.truCoc)));
  if (s.cocTienMat != 0) rows->addWidget(dongSoLieuCa(QStringLiteral("Deposits in cash (net)"), tienHien(s.cocTienMat)));
  if (s.cocChuyenKhoan != 0) rows->addWidget(dongSoLieuCa(QStringLiteral("Deposits by transfer (net)"), tienHien(s.cocChuyenKhoan)));
  if (s.hoanTienMat != 0) rows->addWidget(dongSoLieuCa(QStringLiteral("Refunds of returns in cash"), tienHien(s.hoanTienMat)));
  if (s.hoanKhac != 0) rows->addWidget(dongSoLieuCa(QStringLiteral("Refunds of returns, other methods"), tienHien(s.hoanKhac)));
  if (s.phongTienMat != 0) rows->addWidget(dongSoLieuCa(QStringLiteral("Hotel in cash (net)"), tienHien(s.phongTienMat)));
  if (s.phongKhac != 0) rows->addWidget(dongSoLieuCa(QStringLiteral("Hotel by other methods (net)"), tienHien(s.phongKhac)));
  rows->addWidget(dongSoLieuCa(QStringLiteral("Surcharge"), tienHien(s.phuThu)));
  rows->addWidget(dongSoLieuCa(QStringLiteral("Discount"), tienHien(s.giamGia)));
  rows->addWidget(dongSoLieuCa(QStringLiteral("VAT"), tienHien(s.vat)));
  rows->addWidget(keCa());
}

// The cash reconciliation: the two fields and the expected cash and difference drawn from them;
// gives the message about the fields, to be put outside the scrolled rows.
Text* doiChieuTien(QVBoxLayout* rows, const SoLieuCa& s, std::shared_ptr<TruongCa> f) {
  rows->addWidget(phan_tu::chu(QStringLiteral("Cash reconciliation"), 15, QFont::Bold, [] { return PosMau::chu(); }));
  auto* hai = new QHBoxLayout();
  hai->setSpacing(12);
  QLineEdit* tonDau = nullptr;
  QLineEdit* dem = nullptr;
  hai->addWidget(oTienCa(QStringLiteral("Opening float"), f->tonDau, QStringLiteral("tonDauCa"), tonDau), 1);
  hai->addWidget(oTienCa(QStringLiteral("Counted"), f->dem, QStringLiteral("demThucTe"), dem), 1);
  rows->addLayout(hai);
  Text* duKien = nullptr;
  Text* chenh = nullptr;
  rows->addWidget(dongSoLieuCa(QStringLiteral("Expected at close"), QString(), false, &duKien));
  rows->addWidget(dongSoLieuCa(QStringLiteral("Difference"), QString(), true, &chenh));
  duKien->setObjectName(QStringLiteral("duKien"));
  chenh->setObjectName(QStringLiteral("chenhLech"));
  // The message about the fields stands above the buttons, outside the scrolled rows, so that it
  // shows whatever the scroll; its room is kept while it is hidden.
  Text* loi = phan_tu::chu(so_lieu_ca::loiQuaLon(), 14, QFont::DemiBold, [] { return PosMau::loi(); });
  loi->setObjectName(QStringLiteral("loiSoCa"));
  loi->setXuongDong(true);
  {
    QSizePolicy giu = loi->sizePolicy();
    giu.setRetainSizeWhenHidden(true);
    loi->setSizePolicy(giu);
  }
  loi->hide();
  // Drawn again from the fields at every change; a text that is no number counts 0, an amount
  // beyond the bound shows the message and no figure.
  auto ve = [s, f, duKien, chenh, loi] {
    const so_lieu_ca::TienNhap tonDauCa = docTienCa(f->tonDau);
    const so_lieu_ca::TienNhap dem = docTienCa(f->dem);
    QString tin;
    if (tonDauCa.quaLon || dem.quaLon) {
      tin = so_lieu_ca::loiQuaLon();
    } else {
      try {
        duKien->setText(tienHien(s.duKien(tonDauCa.tien)));
        chenh->setText(so_lieu_ca::chenhLech(s.chenhLech(tonDauCa.tien, dem.tien)));
      } catch (const std::exception& e) {
        tin = QString::fromUtf8(e.what());
      }
    }
    if (!tin.isEmpty()) {
      duKien->setText(QStringLiteral("—"));
      chenh->setText(QStringLiteral("—"));
    }
    if (!tin.isEmpty()) loi->setText(tin);
    loi->setVisible(!tin.isEmpty());
  };
  QObject::connect(tonDau, &QLineEdit::textChanged, tonDau, [f, ve](const QString& t) {
    f->tonDau = t;
    ve();
  });
  QObject::connect(dem, &QLineEdit::textChanged, dem, [f, ve](const QString& t) {
    f->dem = t;
    ve();
  });
  ve();
  return loi;
}

// The End Session dialog: the figures and the reconciliation scrolled, the message about the
// fields, Cancel, "Print Z-report" and the close (only with both fields within the bound).
QWidget* hopKetCa(const SoLieuCa& s, std::shared_ptr<TruongCa> f, qint64 chuaLen, const QDateTime& batDau, bool khongDoc,
                  std::function<void()> inZ, std::function<bool()> hopLe) {
  auto* noiDung = new QWidget();
  noiDung->setObjectName(QStringLiteral("hopKetCa"));
  noiDung->setFixedWidth(400);
  auto* col = new QVBoxLayout(noiDung);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  Text* tieuDe = phan_tu::chu(QStringLiteral("End Session"), 19, QFont::Bold, [] { return PosMau::chu(); });
  col->addWidget(tieuDe);
  auto* cuon = new QScrollArea();
  cuon->setFrameShape(QFrame::NoFrame);
  cuon->setWidgetResizable(true);
  cuon->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cuon->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* than = new QWidget();
  auto* rows = new QVBoxLayout(than);
  rows->setContentsMargins(0, 0, 8, 0);
  rows->setSpacing(2);
  dongCacSoLieu(rows, s, chuaLen, batDau, khongDoc);
  Text* loi = doiChieuTien(rows, s, f);
  rows->addStretch();
  cuon->setWidget(than);
  cuon->viewport()->setAutoFillBackground(false);
  than->adjustSize();
  cuon->setMinimumHeight(qMin(than->sizeHint().height() + 4, 520));
  col->addWidget(cuon, 1);
  col->addWidget(loi);
  auto* nut = new QHBoxLayout();
  nut->setSpacing(8);
  nut->addWidget(phan_tu::nutChu(QStringLiteral("Cancel"), false, [noiDung] { mo_nhanh::dong(noiDung); }));
  nut->addStretch();
  nut->addWidget(phan_tu::nutChu(QStringLiteral("Print Z-report"), false, std::move(inZ)));
  col->addLayout(nut);
  NutBam* dong = phan_tu::nutBam(
      [] {
        Text* t = phan_tu::chu(QStringLiteral("Close session & lock"), 15, QFont::DemiBold, [] { return QColor(Qt::white); });
        t->setCanh(Qt::AlignCenter);
        t->setContentsMargins(18, 0, 18, 0);
        return t;
      }(),
      [noiDung, hopLe] {
        if (hopLe()) mo_nhanh::dong(noiDung, QVariant(true));
      },
      12, 1, [] { return kMauDongCa; });
  dong->setObjectName(QStringLiteral("Close session & lock"));
  dong->setMinimumHeight(44);
  col->addWidget(dong);
  return phan_tu::hopTron(noiDung);
}

}  // namespace

double PosScreenState::cashSales() const { return soLieuCa().tienMat; }

double PosScreenState::sumSales(const char* key) const {
  const std::string k(key);
  if (k == "total") return hoaDonTrongCa.doanhThu.tien();
  if (k == "prepaid") return hoaDonTrongCa.theTraTruoc.tien();
  if (k == "surcharge") return hoaDonTrongCa.phuThu.tien();
  if (k == "reduction") return hoaDonTrongCa.giamGia.tien();
  if (k == "vat") return hoaDonTrongCa.vat.tien();
  if (k == "deposit_change") return hoaDonTrongCa.thoiCoc.tien();
  return 0;  // the summaries are kept as these sums only
}

SoLieuCa PosScreenState::soLieuCa() const { return SoLieuCa::tinh(hoaDonTrongCa, cocTrongCa); }

QCoro::Task<> PosScreenState::endSession() {
  QPointer<PosScreenState> self(this);
  {
    // The figures are those of the whole shift kept on disk (the journal's sales too).
    auto ready = choCa(true);
    co_await ready;
    if (!self) co_return;
  }
  const SoLieuCa s = soLieuCa();
  qint64 chuaLen = 0;
  if (const std::shared_ptr<AppDb> db = app::db()) {
    try {
      auto job = db->soHoaDonChuaLen();
      chuaLen = co_await job;
    } catch (...) {
      app::ghiLoiBoQua(QStringLiteral("pos"), QStringLiteral("count the invoices not uploaded (counted as none)"));
    }
  }
  if (!self) co_return;
  const QDateTime batDau = batDauPhien;
  const bool khongDoc = loiDocCa_.has_value();
  auto f = std::make_shared<TruongCa>();
  // The float as it was entered at the start of the shift; the count starts from what the
  // drawer should hold.
  if (tienDauCa != 0) f->tonDau = tienTruong(tienDauCa);
  f->dem = tienTruong(s.demBanDau(tienDauCa));
  // Both fields within the bound; an amount beyond it is told under the fields and stops the
  // Z report and the close.
  auto hopLe = [f] { return !docTienCa(f->tonDau).quaLon && !docTienCa(f->dem).quaLon; };
  auto inZ = [self, s, f, batDau, hopLe] {
    if (!self || !hopLe()) return;
    app::chayNen(self->printShiftReport(s, docTienCa(f->dem).tien, docTienCa(f->tonDau).tien, batDau));
  };
  auto job = mo_nhanh::hopThoai(
      [s, f, chuaLen, batDau, khongDoc, inZ, hopLe](mo_nhanh::LopHop*) -> QWidget* { return hopKetCa(s, f, chuaLen, batDau, khongDoc, inZ, hopLe); },
      screen_, true);
  const std::optional<QVariant> r = co_await job;
  if (!self || !r || !r->toBool()) co_return;
  auto close = dongCa(s, docTienCa(f->tonDau).tien, docTienCa(f->dem).tien);
  co_await close;
}

QCoro::Task<> PosScreenState::dongCa(SoLieuCa s, double tonDauCa, double dem) {
  // Closing the session: its record, then a new session at the next sign-in.
  QPointer<PosScreenState> self(this);
  nhat_ky_don::ChiTiet ct;
  ct.amount = s.doanhThu;
  ct.newV = QStringLiteral("%1 orders \u2022 drawer diff %2").arg(s.soDon).arg(tienTruong(s.chenhLech(tonDauCa, dem)));
  {
    auto record = log(QStringLiteral("end_session"), ct);
    co_await record;
  }
  if (!self) co_return;
  hoaDonTrongCa = TongHoaDonCa();
  cocTrongCa.clear();
  caTom_ = TongHoaDonCa();
  caDen_ = 0;
  // The shift kept on disk ends with it: the next sign-in starts a new one.
  {
    auto end = ketThucCaLuu();
    co_await end;
  }
  if (!self) co_return;
  if (Session* ss = phien()) ss->khoaMay(Session::HetPhien::ketCa);
  app::rootRebuild().raise();
}

QCoro::Task<> PosScreenState::printShiftReport(SoLieuCa s, double dem, double tonDauCa, QDateTime batDau) {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  auto readConfig = PrinterConfig::loadBill(db);
  const Json config = co_await readConfig;
  if (!self) co_return;
  if (!PrinterConfig::billDaDat(config)) {
    if (hien_) snack(NgonNgu::dich("No receipt printer set — ask the manager (⚙ Printer Setting)"));
    co_return;
  }
  const Session* ss = phien();
  BaoCaoCa b;
  b.ketCa = QDateTime::currentDateTime().toString(kGioCa);
  b.moCa = batDau.toString(kGioCa);
  b.soDon = int(s.soDon);
  b.nhanVien = ss ? ss->nhanVienInDuoc() : QString();
  b.maQuan = ss && ss->franchiseId() ? QString::number(*ss->franchiseId()) : QString();
  b.doanhThu = s.doanhThu;
  b.tienMat = s.tienMat;
  b.chuyenKhoan = s.chuyenKhoan;
  b.tinhPhong = s.tinhPhong;
  b.theTraTruoc = s.theTraTruoc;
  b.ghiNo = s.ghiNo;
  b.truCoc = s.truCoc;
  b.phuThu = s.phuThu;
  b.giamGia = s.giamGia;
  b.vat = s.vat;
  b.cocTienMat = s.cocTienMat;
  b.cocChuyenKhoan = s.cocChuyenKhoan;
  b.hoanTienMat = s.hoanTienMat;
  b.hoanKhac = s.hoanKhac;
  b.phongTienMat = s.phongTienMat;
  b.phongKhac = s.phongKhac;
  // The expected cash and the difference as End Session shows them.
  b.duKien = s.duKien(tonDauCa);
  b.chenhLech = s.chenhLech(tonDauCa, dem);
  b.tonDauCa = tonDauCa;
  b.demThucTe = dem;
  b.tienTe = TyGia::goc;
  auto send = PrintService::chung().sendBill(config, PrintService::buildShiftReport(b));
  const std::optional<QString> loi = co_await send;
  if (loi && self && self->hien_) snack(NgonNgu::dich("Printer error: ") + PrintService::loiHien(*loi));
}

// ---- the shift kept on disk ---------------------------------------------------------------------

namespace {

// The parts of the shift's summaries after the part tu, added up on the store's worker a few
// thousand at a time, so that the worker serves the screen's other reads in between.
constexpr int kPhanMotLan = 16384;
QCoro::Task<so_lieu_ca::GopCa> gopPhanCa(std::shared_ptr<AppDb> db, qint64 tu) {
  auto g = std::make_shared<so_lieu_ca::GopCa>();
  g->den = tu;
  for (bool con = true; con;) {
    const qint64 sau = g->den;
    auto job = db->docPhanSetting(QString::fromLatin1(so_lieu_ca::kKhoaHoaDon), sau, kPhanMotLan,
                                  [g](qint64 id, QByteArrayView part) { g->themPhan(id, part); });
    con = co_await job;
    if (g->den == sau) break;  // nothing more was handed
  }
  if (g->boQua > 0)
    NhatKy::e(QStringLiteral("ca"), QStringLiteral("%1 summaries of the shift kept on disk have amounts that cannot be added: left out").arg(g->boQua));
  co_return *g;
}

}  // namespace

QCoro::Task<> PosScreenState::choCa(bool ca) {
  if (const std::shared_ptr<QPromise<void>> p = ca ? caDu_ : caNap_) {
    QFuture<void> f = p->future();
    co_await f;
  }
}

QCoro::Task<> PosScreenState::napCa() {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<QPromise<void>> napXong = caNap_;
  const std::shared_ptr<QPromise<void>> duXong = caDu_;
  // The promises are kept whatever happens below: nothing waits for ever.
  const auto ketThuc = qScopeGuard([napXong, duXong] {
    if (napXong && !napXong->future().isFinished()) napXong->finish();
    if (duXong) duXong->finish();
  });
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  const Session* ss = phien();
  const std::optional<qint64> nv = ss ? ss->userId() : std::nullopt;
  bool cuaMinh = false;
  qint64 den = 0;
  try {
    // Issued at the set-up, before any sale's write: the parts read are the shift's so far.
    // This user's shift, left open by the last run: its figures are what the disk holds (each
    // sale wrote its summaries with itself), the parts after the sums kept of them read in the
    // same job and added up on the pool while the worker reads on.
    auto nen = std::make_shared<so_lieu_ca::GopCaNen>();
    auto a = db->docSettingsRoiPhan(
        {QString::fromLatin1(so_lieu_ca::kKhoaPhien), QString::fromLatin1(so_lieu_ca::kKhoaTong), QString::fromLatin1(so_lieu_ca::kKhoaCoc)},
        QString::fromLatin1(so_lieu_ca::kKhoaHoaDon),
        [nv](const QList<std::optional<QString>>& v) -> std::optional<qint64> {
          const std::optional<so_lieu_ca::PhienCa> ca = so_lieu_ca::docPhien(v.value(0));
          if (!ca || ca->nv != nv) return std::nullopt;
          const std::optional<so_lieu_ca::TongDaLuu> tom = so_lieu_ca::docTong(v.value(1), *ca);
          return tom ? tom->den : 0;
        },
        [nen](qint64 id, QByteArrayView part) { nen->themPhan(id, part); });
    const QList<std::optional<QString>> v = co_await a;
    QFuture<so_lieu_ca::GopCa> khoi = nen->xong();
    nen.reset();
    if (!self) co_return;
    const std::optional<so_lieu_ca::PhienCa> ca = so_lieu_ca::docPhien(v.value(0));
    if (ca && ca->nv == nv) {
      const std::optional<so_lieu_ca::TongDaLuu> tom = so_lieu_ca::docTong(v.value(1), *ca);
      co_await khoi;
      if (!self) co_return;
      so_lieu_ca::GopCa g;
      g.den = tom ? tom->den : 0;
      g.gop(khoi.result());
      if (g.boQua > 0)
        NhatKy::e(QStringLiteral("ca"), QStringLiteral("%1 summaries of the shift kept on disk have amounts that cannot be added: left out").arg(g.boQua));
      so_lieu_ca::TongDaLuu moi = tom.value_or(so_lieu_ca::TongDaLuu{});
      moi.tong.gop(g.tong);
      moi.den = g.den;
      self->capNhat([&] {
        if (ca->batDau > 0) self->batDauPhien = QDateTime::fromMSecsSinceEpoch(ca->batDau);
        self->hoaDonTrongCa.gop(moi.tong);
        QList<TienCa> ds = so_lieu_ca::docDsTien(v.value(2));
        for (const TienCa& x : self->cocTrongCa) so_lieu_ca::themTien(ds, x);
        self->cocTrongCa = ds;
        if (ca->moCa) {
          self->daMoCa = true;
          self->tienDauCa = ca->tienDauCa;
        }
      });
      self->caTom_ = moi.tong;
      self->caDen_ = moi.den;
      cuaMinh = true;
      den = moi.den;
      if (napXong) napXong->finish();
      // The sums kept brought up to date, so that the next start reads only what follows (a
      // disk that refuses it costs the next start its reading, nothing else).
      if (g.soPhan > 0)
        app::chayNen([](std::shared_ptr<AppDb> db, QString text) -> QCoro::Task<> {
          try {
            auto keep = db->setSetting(QString::fromLatin1(so_lieu_ca::kKhoaTong), text);
            co_await keep;
          } catch (const std::exception& e) {
            NhatKy::w(QStringLiteral("ca"), QStringLiteral("the shift's sums were not kept on disk: ") + QString::fromUtf8(e.what()));
          }
        }(db, so_lieu_ca::ghiTong(*ca, moi)));
    } else {
      // A new shift, written first: a re-queue of the journal from now on leaves the sales made
      // before it out. What another shift left is cleared then (nothing is written when nothing
      // is left).
      auto p = self->luuPhienCa();
      co_await p;
      if (!self) co_return;
      bool conHd = false;
      auto h = db->docPhanSetting(QString::fromLatin1(so_lieu_ca::kKhoaHoaDon), 0, 0, [&conHd](qint64, QByteArrayView) { conHd = true; });
      conHd = co_await h || conHd;
      if (conHd) {
        auto x = db->setSetting(QString::fromLatin1(so_lieu_ca::kKhoaHoaDon), QString());
        co_await x;
      }
      const std::optional<QString> coc = v.value(2);
      if (coc && !coc->isEmpty() && *coc != QLatin1String("[]")) {
        auto k = db->setSetting(QString::fromLatin1(so_lieu_ca::kKhoaCoc), QStringLiteral("[]"));
        co_await k;
      }
      if (const std::optional<QString> tom = v.value(1); tom && !tom->isEmpty()) {
        auto k = db->setSetting(QString::fromLatin1(so_lieu_ca::kKhoaTong), QString());
        co_await k;
      }
      if (!self) co_return;
    }
  } catch (const std::exception& e) {
    // Said, never shown as a shift without sales (End Session's red line); the store file's
    // damage is found out and mended where it is read.
    if (self) self->loiDocCa_ = QString::fromUtf8(e.what());
    NhatKy::e(QStringLiteral("ca"), QStringLiteral("the shift kept on disk could not be read: ") + QString::fromUtf8(e.what()));
  }
  if (napXong && !napXong->future().isFinished()) napXong->finish();
  // The journal's sales missing from the store file, as its re-queue found them: those it could
  // not write (the store file refused it) and those it appended after the parts read above are
  // counted now; written with the re-queue once the disk takes it.
  if (const std::shared_ptr<QPromise<void>> x = xepLaiXong_) {
    QFuture<void> f = x->future();
    co_await f;
    if (!self) co_return;
  }
  if (!cuaMinh || !self->caTuSoDen_) co_return;
  const CaTuSoDen& sd = *self->caTuSoDen_;
  qint64 tuSoDen = 0;
  TongHoaDonCa them;
  for (qsizetype i = 0; i < sd.ban.size(); ++i) {
    const qint64 id = sd.phan.value(i);
    if (self->xepLaiKq_ && id <= den) continue;  // queued now, and among the parts read
    them.themBan(sd.ban[i]);
    if (!self->xepLaiKq_) ++tuSoDen;
  }
  if (tuSoDen > 0)
    NhatKy::w(QStringLiteral("ca"), QStringLiteral("%1 sales of this shift are in the backup log only: counted from it").arg(tuSoDen));
  if (them.soMuc > 0) self->capNhat([&] { self->hoaDonTrongCa.gop(them); });
}

QCoro::Task<> PosScreenState::luuPhienCa() {
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  so_lieu_ca::PhienCa ca;
  if (const Session* ss = phien()) ca.nv = ss->userId();
  ca.batDau = batDauPhien.toMSecsSinceEpoch();
  ca.moCa = daMoCa;
  ca.tienDauCa = tienDauCa;
  try {
    auto job = db->setSetting(QString::fromLatin1(so_lieu_ca::kKhoaPhien), so_lieu_ca::ghiPhien(ca));
    co_await job;
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("ca"), QStringLiteral("the shift was not kept on disk: ") + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> PosScreenState::ghiLaiCa() {
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  // The sales' summaries came back with the rebuild (the journal's); the sums kept on disk were
  // dropped with it, so the next fold adds every part up again.
  caTom_ = TongHoaDonCa{};
  caDen_ = 0;
  caChuaGop_ = 0;
  const QString tien = so_lieu_ca::ghiDsTien(cocTrongCa);
  auto p = luuPhienCa();
  co_await p;
  try {
    auto k = db->setSetting(QString::fromLatin1(so_lieu_ca::kKhoaCoc), tien);
    co_await k;
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("ca"), QStringLiteral("the drawer's movements were not written again: ") + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> PosScreenState::ketThucCaLuu() {
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  try {
    auto p = db->setSetting(QString::fromLatin1(so_lieu_ca::kKhoaPhien), QString());
    co_await p;
    auto h = db->setSetting(QString::fromLatin1(so_lieu_ca::kKhoaHoaDon), QString());
    co_await h;
    auto k = db->setSetting(QString::fromLatin1(so_lieu_ca::kKhoaCoc), QStringLiteral("[]"));
    co_await k;
    auto t = db->setSetting(QString::fromLatin1(so_lieu_ca::kKhoaTong), QString());
    co_await t;
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("ca"), QStringLiteral("the shift kept on disk was not ended: ") + QString::fromUtf8(e.what()));
  }
}

void PosScreenState::themBanCa(const QList<Json>& muc) {
  if (!hoaDonTrongCa.themBan(muc))
    NhatKy::e(QStringLiteral("ca"), QStringLiteral("a sale's summary has amounts that cannot be added: left out of the shift's figures"));
  if (++caChuaGop_ >= kGopCa && !dangGopCa_) app::chayNen(gopCa());
}

QCoro::Task<> PosScreenState::gopCa() {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  if (!db || dangGopCa_ || !caNap_ || loiDocCa_) co_return;
  dangGopCa_ = true;
  caChuaGop_ = 0;
  so_lieu_ca::PhienCa ca;
  if (const Session* ss = phien()) ca.nv = ss->userId();
  ca.batDau = batDauPhien.toMSecsSinceEpoch();
  try {
    auto ready = choCa();
    co_await ready;
    if (!self) co_return;
    auto fold = gopPhanCa(db, caDen_);
    const so_lieu_ca::GopCa g = co_await fold;
    if (!self) co_return;
    if (g.soPhan > 0) {
      so_lieu_ca::TongDaLuu t{g.den, caTom_};
      t.tong.gop(g.tong);
      self->caTom_ = t.tong;
      self->caDen_ = t.den;
      auto keep = db->setSetting(QString::fromLatin1(so_lieu_ca::kKhoaTong), so_lieu_ca::ghiTong(ca, t));
      co_await keep;
    }
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("ca"), QStringLiteral("the shift's sums were not kept on disk: ") + QString::fromUtf8(e.what()));
  }
  // The backup log's sales the outbox holds are passed for the next start's re-queue as well,
  // once this screen's re-queue is done.
  if (self) {
    auto pass = self->dichMocSoDen();
    co_await pass;
  }
  if (self) self->dangGopCa_ = false;
}

QCoro::Task<> PosScreenState::ghiTienCa(TienCa m) {
  QPointer<PosScreenState> self(this);
  auto ready = choCa();
  co_await ready;
  if (!self) co_return;
  if (!so_lieu_ca::themTien(cocTrongCa, m)) co_return;  // counted once for its id
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  try {
    auto job = db->setSetting(QString::fromLatin1(so_lieu_ca::kKhoaCoc), so_lieu_ca::ghiDsTien(cocTrongCa));
    co_await job;
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("ca"), QStringLiteral("a movement of the drawer was not kept on disk: ") + QString::fromUtf8(e.what()));
  }
}

void PosScreenState::themCocCa(QString cach, double tien, QString id) {
  TienCa m;
  m.cach = std::move(cach);
  m.tien = tien;
  m.id = std::move(id);
  app::chayNen(ghiTienCa(std::move(m)));
}
