// The end of the session: the takings of the session by method, the drawer count against the
// expected cash, the Z report on the bill printer, and closing the session, which locks the
// terminal. The figures come from payment/so_lieu_ca.
#include <functional>
#include <memory>

#include <QDateTime>
#include <QHBoxLayout>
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
  r->addWidget(phan_tu::chu(nhan, co, dam, [] { return PosMau::chu70(); }), 1);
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
void dongCacSoLieu(QVBoxLayout* rows, const SoLieuCa& s, qint64 chuaLen, const QDateTime& batDau) {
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
    const so_lieu_ca::TienNhap tonDauCa = so_lieu_ca::docTien(f->tonDau);
    const so_lieu_ca::TienNhap dem = so_lieu_ca::docTien(f->dem);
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
QWidget* hopKetCa(const SoLieuCa& s, std::shared_ptr<TruongCa> f, qint64 chuaLen, const QDateTime& batDau, std::function<void()> inZ,
                  std::function<bool()> hopLe) {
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
  dongCacSoLieu(rows, s, chuaLen, batDau);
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
  double t = 0;
  for (const Json& e : hoaDonTrongCa)
    if (e.is_object() && e.contains(key)) t += soHd(e[key]);
  return lamTron4(t);
}

SoLieuCa PosScreenState::soLieuCa() const {
  QList<TienCocCa> coc;
  for (const TienCoc& c : cocTrongCa) coc << TienCocCa{c.cach, c.tien};
  return SoLieuCa::tinh(hoaDonTrongCa, coc);
}

QCoro::Task<> PosScreenState::endSession() {
  QPointer<PosScreenState> self(this);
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
  auto f = std::make_shared<TruongCa>();
  f->dem = m(s.demBanDau());
  // Both fields within the bound; an amount beyond it is told under the fields and stops the
  // Z report and the close.
  auto hopLe = [f] { return !so_lieu_ca::docTien(f->tonDau).quaLon && !so_lieu_ca::docTien(f->dem).quaLon; };
  auto inZ = [self, s, f, batDau, hopLe] {
    if (!self || !hopLe()) return;
    app::chayNen(self->printShiftReport(s, so_lieu_ca::docTien(f->dem).tien, so_lieu_ca::docTien(f->tonDau).tien, batDau));
  };
  auto job = mo_nhanh::hopThoai(
      [s, f, chuaLen, batDau, inZ, hopLe](mo_nhanh::LopHop*) -> QWidget* { return hopKetCa(s, f, chuaLen, batDau, inZ, hopLe); },
      screen_, true);
  const std::optional<QVariant> r = co_await job;
  if (!self || !r || !r->toBool()) co_return;
  auto close = dongCa(s, so_lieu_ca::docTien(f->tonDau).tien, so_lieu_ca::docTien(f->dem).tien);
  co_await close;
}

QCoro::Task<> PosScreenState::dongCa(SoLieuCa s, double tonDauCa, double dem) {
  // Closing the session: its record, then a new session at the next sign-in.
  QPointer<PosScreenState> self(this);
  nhat_ky_don::ChiTiet ct;
  ct.amount = s.doanhThu;
  ct.newV = QStringLiteral("%1 orders \u2022 drawer diff %2").arg(s.soDon).arg(m(s.chenhLech(tonDauCa, dem)));
  {
    auto record = log(QStringLiteral("end_session"), ct);
    co_await record;
  }
  if (!self) co_return;
  hoaDonTrongCa.clear();
  cocTrongCa.clear();
  // The shift kept on disk ends with it: the next sign-in starts a new one.
  {
    auto end = ketThucCaLuu();
    co_await end;
  }
  if (!self) co_return;
  if (Session* ss = phien()) ss->khoaMay();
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
  b.tonDauCa = tonDauCa;
  b.demThucTe = dem;
  b.tienTe = TyGia::goc;
  auto send = PrintService::chung().sendBill(config, PrintService::buildShiftReport(b));
  const std::optional<QString> loi = co_await send;
  if (loi && self && self->hien_) snack(NgonNgu::dich("Printer error: ") + PrintService::loiHien(*loi));
}

// ---- the shift kept on disk ---------------------------------------------------------------------

QCoro::Task<> PosScreenState::napCa() {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  const Session* ss = phien();
  const std::optional<qint64> nv = ss ? ss->userId() : std::nullopt;
  try {
    auto a = db->getSetting(QString::fromLatin1(so_lieu_ca::kKhoaPhien));
    const std::optional<QString> phienCa = co_await a;
    auto b = db->getSetting(QString::fromLatin1(so_lieu_ca::kKhoaHoaDon));
    const std::optional<QString> hoaDon = co_await b;
    auto c = db->getSetting(QString::fromLatin1(so_lieu_ca::kKhoaCoc));
    const std::optional<QString> coc = co_await c;
    if (!self) co_return;
    const std::optional<so_lieu_ca::CaDaLuu> ca = so_lieu_ca::docCa(phienCa, hoaDon, coc);
    if (ca && ca->nv == nv) {
      // This user's shift, left open by the last run: its figures are what the disk holds (each
      // sale wrote its summaries with itself).
      self->capNhat([&] {
        if (ca->batDau > 0) self->batDauPhien = QDateTime::fromMSecsSinceEpoch(ca->batDau);
        self->hoaDonTrongCa = ca->hoaDon;
        self->cocTrongCa.clear();
        for (const TienCocCa& x : ca->coc) self->cocTrongCa << TienCoc{x.cach, x.tien};
        if (ca->moCa) {
          self->daMoCa = true;
          self->tienDauCa = ca->tienDauCa;
        }
      });
      co_return;
    }
    // A new shift: what another one left is cleared (nothing is written when nothing is left).
    if (hoaDon && !hoaDon->isEmpty()) {
      auto h = db->setSetting(QString::fromLatin1(so_lieu_ca::kKhoaHoaDon), QString());
      co_await h;
    }
    if (coc && !coc->isEmpty() && *coc != QLatin1String("[]")) {
      auto k = db->setSetting(QString::fromLatin1(so_lieu_ca::kKhoaCoc), QStringLiteral("[]"));
      co_await k;
    }
    if (!self) co_return;
    auto p = self->luuPhienCa();
    co_await p;
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("ca"), QStringLiteral("the shift kept on disk was not read: ") + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> PosScreenState::luuPhienCa() {
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  so_lieu_ca::CaDaLuu ca;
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
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("ca"), QStringLiteral("the shift kept on disk was not ended: ") + QString::fromUtf8(e.what()));
  }
}

void PosScreenState::themCocCa(QString cach, double tien) {
  cocTrongCa << TienCoc{cach, tien};
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) return;
  QList<TienCocCa> coc;
  for (const TienCoc& c : cocTrongCa) coc << TienCocCa{c.cach, c.tien};
  app::chayNen([](std::shared_ptr<AppDb> db, QString text) -> QCoro::Task<> {
    try {
      auto job = db->setSetting(QString::fromLatin1(so_lieu_ca::kKhoaCoc), text);
      co_await job;
    } catch (const std::exception& e) {
      NhatKy::e(QStringLiteral("ca"), QStringLiteral("a deposit movement was not kept on disk: ") + QString::fromUtf8(e.what()));
    }
  }(db, so_lieu_ca::ghiCoc(coc)));
}
