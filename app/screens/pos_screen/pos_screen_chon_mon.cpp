// The sales screen's picking and order work: adding a product under the stock rule, the stock
// cache with its pull and signal check, the product grid and its panels, the order panel of the
// current table, the table map and the counter-ticket strip, and the key handler with the
// barcode wedge and the shortcut keys. The computing is done by order/them_mon, ton_kho_pos,
// tim_mon, so_do_ban, ban_do, khu_don and dang_tab.
#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "api/pos_api.h"
#include "api/loi_api.h"
#include "base/bo_nen.h"
#include "base/chay_nen.h"
#include "base/ky_tu_dieu_khien.h"
#include "base/luong_nen.h"
#include "platform/am_bao.h"
#include "base/money.h"
#include "base/notifier.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "order/ban_do.h"
#include "order/ban_mo.h"
#include "order/khu_don.h"
#include "order/man_hinh_ban.h"
#include "order/them_mon.h"
#include "order/tong_don.h"
#include "print/man_hinh_gia.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/chon_mon.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/pos_screen_view.h"
#include "screens/pos_screen/pos_than_chi_view.h"
#include "screens/sign_in/man_hinh_khoa.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"
#include "sync/anh_mon.h"
#include "sync/sync_service.h"
#include "sync/tien_do.h"

using bieu_tuong::Ma;

namespace {

qint64 bayGioMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The stored stock is read and written on a pool thread from this many characters or products on.
constexpr qsizetype kChuTonNen = 64 * 1024;
// The test in keoTon is ">=", so a stock of 1,999 products is turned into JSON on the UI thread
// and one of 2,000 is copied to the pool first. napTonKho compares the stored text's length with
// the character limit in the same way.
constexpr qsizetype kMucTonNen = 2000;

// Every key event of the application reaches the screen's handler once (a key that a widget
// ignores travels on to its parents as the same event).
class LocPhim : public QObject {
 public:
  // The screen state is the QObject parent, so the filter is destroyed with it at the latest;
  // boPhimQuet normally removes it sooner.
  explicit LocPhim(PosScreenState* s, std::function<bool(QKeyEvent*)> fn) : QObject(s), fn_(std::move(fn)) {}

 protected:
  // Returning true swallows the key before the widget sees it, false lets it travel on. An
  // application-wide filter is also called for objects that are not widgets, such as the native
  // window that receives the key first, hence the isWidgetType test.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress || !o->isWidgetType()) return false;
    // Only the first receiver: the focused widget, else the active window.
    QWidget* dich = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    // With neither a focused widget nor an active window the target is null, which no receiver
    // equals, so the handler is not run.
    if (o != dich) return false;
    return fn_(static_cast<QKeyEvent*>(e));
  }

 private:
  std::function<bool(QKeyEvent*)> fn_;
};

}  // namespace

// ---- adding a product ---------------------------------------------------------------------

bool PosScreenState::banCoMo(qint64 ban) const { return cac().banCoMo(ban); }

void PosScreenState::moBanLucTam(qint64 ban) { moBanLuc(ban); }

void PosScreenState::moBanTam(qint64 ban, qint64 khach, const QString& khachHang) {
  // The store's opening (guests, customer, order code, open marks, out of the booked set); the
  // audit record names the table and its code, not awaited.
  nhat_ky_don::ChiTiet ct;
  ct.newV = banMo->moBanMoi(ban, khach, khachHang);
  ct.ban = ban;
  // Read after moBanMoi, which sets the order code; read earlier, the audit record would not carry
  // the code of this opening.
  ct.maDon = cac().cua(ban).code;
  logKhongCho(QStringLiteral("open_table"), ct);
}

// Returns true only when the product was put on the order. A null product, a shift not yet opened,
// a table that must be asked for first and a stock refusal give false. The Enter handler of the
// search box relies on this and keeps the typed text when nothing was added.
bool PosScreenState::add(ProdPtr item) {
  if (!item) return false;
  // The shift.
  if (chuaMoCa()) return false;
  // An open table: a counter ticket of the "fast" mode opens at once; otherwise ask.
  const qint64 ban = banHienTai;
  // Taken before anything is opened, because the choice between the full and the partial redraw
  // further down depends on how the table stood when the product was tapped.
  const bool moMoi = !cac().tim(ban) || !cac().tim(ban)->openedAt;
  if (moMoi) {
    if (caiDatQuan.banNhanhTaiQuay() && ban >= ban_do::kBanQuay) {
      moBanTam(ban);
    } else {
      // The dialog runs on its own, so this call answers false at once; hoiMoBanRoiThem calls add
      // again with the same product once the table is open.
      app::chayNen(hoiMoBanRoiThem(item));
      return false;
    }
  }
  // The rule, and the stock rule for an untimed product.
  if (!dsTinhGio.cua(item->productId) && !conHang(item->variationId, item->name, 1)) return false;
  // The change of the order. On a table that was open before only the panel and the table's
  //    tile change; a ticket opened just now also changes the strip.
  const auto doi = [&] {
    moBanLucTam(ban);
    them_mon::them(cac().cua(ban).lines, *item, dsTinhGio.cua(item->productId), QDateTime::currentDateTime());
  };
  if (moMoi)
    capNhat(doi);
  else
    capNhatDon(doi);
  // The pole display: the name and the amount due now.
  if (ManHinhGia::chung().cong) {
    // Computed after the redraw call has run the change, so the amount already includes the
    // product just added. When no total can be computed, a default TongDon is shown instead.
    const double tong = TongDon::tinh(dauVaoTong(ban)).value_or(TongDon()).total;
    ManHinhGia::chung().hienTong(item->name, them_mon::dongTong(tong, TyGia::goc));
  }
  return true;
}

// Second half of add for a closed table: waits for the opening dialog, then starts add over from
// the top, so the shift and stock rules are checked again after the wait.
QCoro::Task<> PosScreenState::hoiMoBanRoiThem(ProdPtr item) {
  QPointer<PosScreenState> self(this);
  const qint64 ban = banHienTai;
  auto ask = openTableDialog(ban);
  co_await ask;
  // A dialog closed without opening leaves no opening time, and the product is then dropped. With
  // an opening time present, the repeated add takes its path for an open table and does not ask
  // again.
  if (!self || !self->hien_ || !self->cac().cua(self->banHienTai).openedAt) co_return;
  self->tcSangThucDon(ban);
  self->add(item);
}

// ---- stock ---------------------------------------------------------------------------------

double PosScreenState::trenBan(const QString& variationId) const {
  double n = 0;
  for (const DonBan& d : cac().ban) n += ton_kho_pos::trenBan(d.lines, variationId);
  return n;
}

// tuChoi gives a number only when it refuses, and that number goes into the message; no value
// means the sale may go on. The message is started without waiting, so the caller gets its false
// while the box is still opening.
bool PosScreenState::conHang(const QString& variationId, const QString& name, qint64 quantity) {
  const std::optional<double> con = ton_kho_pos::tuChoi(kho_.tonKho, caiDatQuan.theoDoiTon(), caiDatQuan.choBanAm(),
                                                        variationId, kho_.chuaLenTheoMon, trenBan(variationId),
                                                        double(quantity));
  if (!con) return true;
  AmBao::keu();
  app::chayNen(info(NgonNgu::dich("Out of stock"), ton_kho_pos::loiHetHang(name, *con)));
  return false;
}

// Rebuilds the whole count of chuaLenTheoMon from the stored invoices instead of adjusting it. It
// reads tonKho.keo after the wait, so it has to run after a change of the stock; both napTonKho
// and keoTon call it in that order.
QCoro::Task<> PosScreenState::demChuaLen() {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  QList<SyncQueueData> rows;
  try {
    auto job = db->hoaDonGanDay();
    rows = co_await job;
  } catch (...) {
    co_return;  // the old count stays
  }
  if (!self) co_return;
  self->kho_.chuaLenTheoMon = TonKhoPos::demChuaLen(rows, self->kho_.tonKho.keo);
}

// Shows the stored stock first and asks the server afterwards, so the badges have figures while
// the pull is under way or when it fails. A failed read is only logged and the pull still follows.
QCoro::Task<> PosScreenState::napTonKho() {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  try {
    // Guards against a pull that finishes during the waits below. If the counter is 4 here and
    // keoTon applies an answer meanwhile, it becomes 5, the comparison fails and the older stored
    // text does not overwrite the newer stock.
    const int lan = kho_.lanApTon;
    auto job = db->getSetting(QString::fromLatin1(ton_kho_pos::kKhoa));
    const std::optional<QString> text = co_await job;
    // A store may follow the stock of every product: a large text is read off the UI loop.
    TonKhoPos t;
    if (text && text->size() >= kChuTonNen) {
      auto read = QtConcurrent::run(app::luongNen(), [text] { return TonKhoPos::tuJson(text); });
      t = co_await read;
    } else {
      t = TonKhoPos::tuJson(text);
    }
    if (!self) co_return;
    if (self->kho_.lanApTon == lan) self->kho_.tonKho = std::move(t);
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("pos"), QStringLiteral("read the stored stock"));
  }
  if (!self) co_return;
  {
    auto recount = self->demChuaLen();
    co_await recount;
  }
  if (!self) co_return;
  if (self->hien_) self->veLai();
  auto pull = self->keoTon();
  co_await pull;
}

// Pulls the stock, applies it, stores it, recounts the unsent sales and redraws, in that order. A
// caller that arrives while a pull is running returns at once; it does not wait for the running
// one.
QCoro::Task<> PosScreenState::keoTon() {
  QPointer<PosScreenState> self(this);
  PosApi* api = app::api();
  const std::shared_ptr<AppDb> db = app::db();
  if (!caiDatQuan.theoDoiTon() || kho_.dangKeoTon || !phien() || !phien()->franchiseId() || !api || !db) co_return;
  // Set before the first wait. Were it set later, a second call could pass the test above while
  // the first request was still out.
  kho_.dangKeoTon = true;
  // Read before the request goes out, so the time handed to ap is that of asking and not that of
  // the answer, which may come much later.
  const qint64 batDau = bayGioMs();
  try {
    auto job = api->layTonKho(kho_.tonKho.moc);
    Json data = co_await job;
    if (!self) co_return;
    self->kho_.tonKho.ap(data, batDau);
    app::boNen(std::move(data));
    // Must follow ap with no wait in between: napTonKho compares this counter to learn that newer
    // stock has arrived while it was reading the stored text.
    ++self->kho_.lanApTon;
    QString text;
    if (self->kho_.tonKho.ds.size() >= kMucTonNen) {
      // The worker gets its own copy of the stock, since the UI thread may change kho_.tonKho
      // while the text is being written.
      auto write = QtConcurrent::run(app::luongNen(), [t = self->kho_.tonKho] { return t.sangJson(); });
      text = co_await write;
    } else {
      text = self->kho_.tonKho.sangJson();
    }
    auto save = db->setSetting(QString::fromLatin1(ton_kho_pos::kKhoa), std::move(text));
    co_await save;
    if (!self) co_return;
    auto recount = self->demChuaLen();
    co_await recount;
    if (!self) co_return;
    if (self->hien_) self->veLai();
  } catch (...) {
    // No stock this time (offline, refused): the next signal or tick asks again.
  }
  // Reached after success and after a caught failure alike; the early returns above happen only
  // when the screen state is gone. Left set, the flag would block later pulls for as long as this
  // screen lives.
  if (self) self->kho_.dangKeoTon = false;
}

// Reads the small signal document and pulls the stock only when its text has changed since the
// last reading. No signal address, stock tracking switched off, a hidden screen or a failed read
// end it quietly.
QCoro::Task<> PosScreenState::ngheChuongKho() {
  QPointer<PosScreenState> self(this);
  PosApi* api = app::api();
  if (!kho_.tonKho.sig || !caiDatQuan.theoDoiTon() || !hien_ || !api) co_return;
  std::optional<QString> doc;
  try {
    auto job = api->docTinHieu(*kho_.tonKho.sig);
    doc = co_await job;
  } catch (...) {
    co_return;
  }
  if (!self || !doc || doc->isEmpty()) co_return;
  const std::optional<QString> truoc = self->kho_.tinHieuKho;
  self->kho_.tinHieuKho = doc;
  // The first text seen is only remembered, for there is nothing to compare it with. Reading "a",
  // "a", "b" therefore starts one pull, at "b".
  if (truoc && *truoc != *doc) {
    auto pull = self->keoTon();
    co_await pull;
  }
}

// ---- product grid and its panels --------------------------------------------------------

void PosScreenState::lamChiMucTim() {
  // The member is emptied before the old index is handed over, so a search from now on builds from
  // the new catalog and cannot use the old index.
  if (chonMon_.chiMucTim_) app::boNen(std::exchange(chonMon_.chiMucTim_, nullptr));
  // An empty key differs from the one veChonMon builds, which always holds separators, so the next
  // redraw fills the grid again.
  chonMon_.khoaLuoi_.clear();
  // The new number makes builds still running out of date: if build 7 ends after build 8 was
  // started, nhanChiMuc sees that 7 is no longer current and drops it.
  app::chayNen(nhanChiMuc(++lanChiMuc_));
}

QCoro::Task<> PosScreenState::nhanChiMuc(quint64 lan) {
  QPointer<PosScreenState> self(this);
  auto job = ChiMucTim::taoNen(catalogBan.catalog);
  std::shared_ptr<const ChiMucTim> chiMuc = co_await job;
  // Taken only for the catalog still in force, and only when no search has built it meanwhile.
  if (!self || lan != lanChiMuc_ || chonMon_.chiMucTim_) co_return;
  chonMon_.chiMucTim_ = std::move(chiMuc);
}

// Builds the index on the spot when the background build has not delivered yet, so a search does
// not wait for it. The pointer stays owned by chonMon_ and must not be kept across lamChiMucTim,
// which releases the index.
const ChiMucTim* PosScreenState::chiMuc() {
  if (!chonMon_.chiMucTim_) chonMon_.chiMucTim_ = ChiMucTim::tao(catalogBan.catalog);
  return chonMon_.chiMucTim_.get();
}

// Search text goes before the group choice. This const method cannot build the index, and without
// one a search gives an empty list, so veChonMon calls chiMuc() first.
QList<ProdPtr> PosScreenState::monHien() const {
  if (!tuKhoa.isEmpty()) return chonMon_.chiMucTim_ ? chonMon_.chiMucTim_->tim(tuKhoa) : QList<ProdPtr>();
  if (catalogBan.dsNhom.isEmpty()) return {};
  if (PosMau::laPhang() && xemTatCa) return catalogBan.dsMonTatCa();
  // A stored choice may lie past the end after the groups changed: with 5 groups, 7 becomes 4. The
  // empty check above keeps the upper bound from falling below 0.
  const QString& ten = catalogBan.dsNhom[std::clamp(nhomDangChon, 0, int(catalogBan.dsNhom.size()) - 1)];
  const QList<ProdPtr>* ds = catalogBan.catalog.tim(ten);
  return ds ? *ds : QList<ProdPtr>();
}

std::optional<QString> PosScreenState::tepAnhMon(const Prod& item) const {
  const AnhMon* anh = app::anhMon();
  if (!anh || !item.image) return std::nullopt;
  return anh->tep(*item.image);
}

// The order in which the pages are added is fixed: 0 is the grid, 1 the panel for a missing
// product list, 2 the download progress. veChonMon switches between them by these numbers.
QWidget* PosScreenState::productGrid() {
  auto* stack = new QStackedWidget();
  stack->setObjectName(QStringLiteral("khungMon"));
  khungMon_ = stack;
  luoiMon_ = new LuoiMon();
  luoiMon_->onTap = [this](ProdPtr p) { add(std::move(p)); };
  luoiMon_->model()->tepAnh = [this](const Prod& p) { return tepAnhMon(p); };
  // No value means no badge: stock is not tracked, or the product has no stock entry. A product
  // without an entry is thus told apart from one whose stock is 0.
  luoiMon_->model()->huyHieu = [this](const Prod& p) -> std::optional<chon_mon::HuyHieu> {
    if (!caiDatQuan.theoDoiTon()) return std::nullopt;
    const auto it = kho_.tonKho.ds.constFind(p.variationId);
    if (it == kho_.tonKho.ds.cend()) return std::nullopt;
    // What can still be sold: with 10 in stock, 3 sold on invoices not yet counted by the server
    // and 2 on open tables, 5 are left. With a minimum of 6 that shows as low.
    const double con = it->ton - kho_.chuaLenTheoMon.value(p.variationId, 0) - trenBan(p.variationId);
    chon_mon::HuyHieu h{ton_kho_pos::soTon(con)};
    // Quantities are doubles, so a remainder that should be 0 may come out as a tiny fraction; the
    // tolerance treats it as sold out. This test comes first, otherwise a sold-out product with a
    // minimum would show as merely low. A minimum of 0 switches the low mark off.
    if (con <= 0.00001) h.muc = chon_mon::HuyHieu::het;
    else if (it->min > 0 && con < it->min) h.muc = chon_mon::HuyHieu::thap;
    return h;
  };
  stack->addWidget(luoiMon_);
  stack->addWidget(oChuaCoMon());
  oTienDo_ = oTienDo();
  stack->addWidget(oTienDo_);
  return stack;
}

QWidget* PosScreenState::oChuaCoMon() {
  auto* panel = new QWidget();
  panel->setObjectName(QStringLiteral("oChuaCoMon"));
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(30, 16, 30, 16);
  col->addStretch();
  col->addWidget(phan_tu::icon(Ma(0xe2c0), [] { return PosMau::chu38(); }, 44), 0, Qt::AlignHCenter);
  Text* t = phan_tu::chu(QStringLiteral("No product list yet"), 17, QFont::Bold, [] { return PosMau::chu(); });
  t->setCanh(Qt::AlignCenter);
  col->addWidget(t);
  Text* m = phan_tu::chu(QStringLiteral("This device has not pulled the product list from the system. Press Synchronize to pull it \u2014 DO NOT sell without the real product list, otherwise invoices record the wrong items in the owner report."),
                         13, QFont::Normal, [] { return PosMau::chu54(); });
  m->setCanh(Qt::AlignCenter);
  m->setXuongDong(true);
  m->setMaximumWidth(520);
  // Centred by stretches on a row, not by an alignment: the row works out the width the text
  // gets before asking its height there, so the column gives it the room all its lines need.
  auto* hang = new QHBoxLayout();
  hang->addStretch(1);
  hang->addWidget(m);
  hang->addStretch(1);
  col->addLayout(hang);
  col->addSpacing(8);
  NutBam* b = phan_tu::nutChu(QStringLiteral("Synchronize products"), true, [this] { app::chayNen(taiThucDon()); });
  b->setObjectName(QStringLiteral("nutTaiThucDon"));
  col->addWidget(b, 0, Qt::AlignHCenter);
  col->addStretch();
  return panel;
}

// Pulls the product list into local storage, then has loadReal read it into this screen; only
// after that does the catalog hold the figures counted for the message.
QCoro::Task<> PosScreenState::taiThucDon() {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<SyncService> sync = app::sync();
  if (!sync) co_return;
  try {
    auto pull = sync->pull();
    co_await pull;
  } catch (...) {
    // What laDaHuy recognises is passed on without a message; other failures are shown to the user
    // and end here.
    if (app::laDaHuy(std::current_exception())) throw;
    // The error mapping's message, never the raw failure with the request's address.
    const QString loi = loi_api::loiDeHieu(std::current_exception()).thongBao();
    if (self && self->hien_) self->snack(ngon_ngu::dien(QStringLiteral("Could not pull the product list: {0}"), {loi}));
    co_return;
  }
  if (!self) co_return;
  auto reload = self->loadReal();
  co_await reload;
  if (!self || !self->hien_) co_return;
  qsizetype n = 0;
  // The names come from the same catalog that is asked for them, so the pointer is used without
  // the null test that monHien needs for a name taken from dsNhom.
  for (const QString& ten : self->catalogBan.catalog.ten()) n += self->catalogBan.catalog.tim(ten)->size();
  self->snack(ngon_ngu::soNhieu(double(n), "Pulled 1 product to this device", "Pulled {0} products to this device"));
}

// Finds the bar and the text by the object names given in oTienDo, so the names must match in both
// places. With no progress to show, the panel is left as it is.
void PosScreenState::veTienDo(QWidget* panel) {
  const std::optional<TienDoThucDon>& tienDo = tien_do::tienDoThucDon().value();
  if (!panel || !tienDo) return;
  if (auto* bar = panel->findChild<QProgressBar*>(QStringLiteral("thanhTienDo"))) {
    const bool batDau = tienDo->chang == ChangTai::batDau;
    // A range of 0 to 0 makes QProgressBar show a busy bar without a percentage. The range is set
    // before the value, because the bar ignores a value outside its range.
    bar->setRange(0, batDau ? 0 : 100);
    bar->setValue(tienDo->phanTram());
  }
  if (auto* t = panel->findChild<Text*>(QStringLiteral("moTaTienDo"))) t->setText(tienDo->moTa());
}

QWidget* PosScreenState::oTienDo() {
  auto* panel = new QWidget();
  panel->setObjectName(QStringLiteral("oTienDo"));
  auto* outer = new QVBoxLayout(panel);
  auto* box = new QWidget();
  box->setMaximumWidth(420);
  auto* col = new QVBoxLayout(box);
  col->addWidget(phan_tu::icon(Ma::taiVe, [] { return PosMau::accent(); }, 40), 0, Qt::AlignHCenter);
  Text* t = phan_tu::chu(QStringLiteral("Loading the menu"), 17, QFont::Bold, [] { return PosMau::chu(); });
  t->setCanh(Qt::AlignCenter);
  col->addWidget(t);
  auto* bar = new QProgressBar();
  bar->setObjectName(QStringLiteral("thanhTienDo"));
  bar->setTextVisible(true);
  bar->setFormat(QStringLiteral("%p%"));
  col->addWidget(bar);
  Text* moTa = phan_tu::chu(QString(), 13, QFont::Normal, [] { return PosMau::chu70(); });
  moTa->setObjectName(QStringLiteral("moTaTienDo"));
  moTa->setCanh(Qt::AlignCenter);
  col->addWidget(moTa);
  Text* note = phan_tu::chu(QStringLiteral("The menu is downloaded once and kept on this machine, so the next start is instant and the till keeps selling without the network."),
                            12, QFont::Normal, [] { return PosMau::chu54(); });
  note->setXuongDong(true);
  note->setCanh(Qt::AlignCenter);
  col->addWidget(note);
  // Centred by stretches, as the missing-catalog panel's text: its height asked at its width.
  auto* hang = new QHBoxLayout();
  hang->addStretch(1);
  hang->addWidget(box);
  hang->addStretch(1);
  outer->addStretch();
  outer->addLayout(hang);
  outer->addStretch();
  return panel;
}

// ---- order panel ---------------------------------------------------------------------------

QColor PosScreenState::nenKitch() const { return QColor::fromRgba(PosMau::laPhang() ? 0xFF38BDF8 : 0xFFCA8A04); }
QColor PosScreenState::nenPrint() const { return QColor::fromRgba(PosMau::laPhang() ? 0xFF22C55E : 0xFF15803D); }
QColor PosScreenState::nenXoa() const { return PosMau::laPhang() ? PosMau::tile() : QColor::fromRgba(0xFFB91C1C); }

// Builds the order panel and wires its buttons. The handlers look up banHienTai when pressed, not
// now, so one panel serves whichever table is current; veDon fills it.
QWidget* PosScreenState::right() {
  KhuDonHang::Hanh h;
  auto coMon = [this] {
    if (const DonBan* d = cac().tim(banHienTai); d && !d->lines.isEmpty()) return true;
    snack(NgonNgu::dich("No items"));
    return false;
  };
  h.boKhach = [this] { capNhat([&] { boKhach(banHienTai); }); };
  h.giam = [this] { app::chayNen(editDiscount()); };
  h.note = [this] { app::chayNen(editOrderNote()); };
  h.phuThu = [this] { app::chayNen(editSurcharge()); };
  h.vat = [this] { app::chayNen(editVat()); };
  h.diem = [this] { app::chayNen(doiDiem()); };
  h.km = [this] { app::chayNen(doiKm()); };
  // Hands out a copy of the line, since the editors run on while the order may change under them.
  // An index that no longer exists, as after a change of table, gives no value and the tap does
  // nothing.
  auto dong = [this](int i) -> std::optional<CartLine> {
    const DonBan* d = cac().tim(banHienTai);
    if (!d || i < 0 || i >= d->lines.size()) return std::nullopt;
    return d->lines[i];
  };
  h.suaDong = [this, dong](int i) {
    if (const auto l = dong(i)) app::chayNen(editLine(*l));
  };
  h.giamDong = [this, dong](int i) {
    if (const auto l = dong(i)) app::chayNen(suaGiamDong(*l));
  };
  // Payment and the kitchen print stop here with a short notice on an empty order; the other
  // buttons start their work without this test.
  h.pay = [this, coMon] {
    if (coMon()) app::chayNen(pay());
  };
  h.bep = [this, coMon] {
    if (coMon()) app::chayNen(printKitchen());
  };
  h.in = [this] { app::chayNen(printBill()); };
  h.xoa = [this] { app::chayNen(deleteOrder()); };
  h.xoaDong = [this](int i) { app::chayNen(xoaDong(i)); };
  khuDon_ = new KhuDonHang(std::move(h));
  return khuDon_;
}

// ---- tables ----------------------------------------------------------------------------------

qint64 PosScreenState::banQuay() const { return man_hinh_ban::banQuay(phien() ? phien()->posNo() : std::nullopt); }

QString PosScreenState::tenBanHien(qint64 ban) const { return ban_do::tenBanHien(ban, banQuay()); }

QList<qint64> PosScreenState::visibleTables() const {
  // The classic layout ignores the status filter.
  const QList<qint64> khu = soDoBan.banCuaTab(khuHien());
  if (!PosMau::laPhang()) return khu;
  return than_chi::banHien(khu, [this](qint64 b) { return tcTrangThai(b); }, locTrangThai);
}

int PosScreenState::khuHien() const { return than_chi::khuChon(khuDangChon, int(soDoBan.tenTab().size())); }

// A table without an order or without a recorded staff number counts as one's own, so a free table
// is open to everybody. With number 12 recorded, only user 12 gets true, and nobody does while no
// session exists.
bool PosScreenState::banCuaToi(qint64 ban) const {
  const DonBan* d = cac().tim(ban);
  if (!d || !d->nv) return true;
  return phien() && phien()->userId() == *d->nv;
}

bool PosScreenState::duocXemBan(qint64 ban) const {
  return banCuaToi(ban) || caiDatQuan.xemDonNguoiKhac() || (phien() && phien()->laQuanLy());
}

// The message is started and not awaited, so the caller receives its refusal at once and not only
// after the box has been closed.
QCoro::Task<bool> PosScreenState::duocVaoBan(qint64 ban) {
  if (duocXemBan(ban)) co_return true;
  auto shown = info(NgonNgu::dich("Not allowed"),
                    ngon_ngu::tr("Table {0} was opened by staff #{1}.\n\nThe store configuration does not allow viewing or editing orders of other staff.",
                                 {ban, cac().tim(ban) ? cac().tim(ban)->nv.value_or(0) : 0}));
  app::chayNen(std::move(shown));
  co_return false;
}

// Handles a tap on an open table. A single tap makes it the current one if the staff rule allows;
// the second of two quick taps opens the payment.
QCoro::Task<> PosScreenState::bamBanDangMo(qint64 ban) {
  QPointer<PosScreenState> self(this);
  const qint64 now = bayGioMs();
  // Must be worked out before the two fields below are overwritten, since it compares this tap
  // with the previous one.
  const bool doi = ban_do::laBamDoi(banNhanh, banBamCuoi, lucBamBan, ban, now);
  lucBamBan = now;
  banBamCuoi = ban;
  if (doi) {
    // Forgets the time of this tap, so that a third quick tap starts a new pair and does not count
    // as a double tap with the second.
    lucBamBan = 0;
    // The first tap has normally made the table current. If duocVaoBan refused it, another table
    // is still current, and the second tap must not open a payment for that one.
    if (ban == banHienTai) {
      auto job = pay();
      co_await job;
    }
    co_return;
  }
  auto allowed = duocVaoBan(ban);
  const bool ok = co_await allowed;
  if (!self || !self->hien_ || !ok) co_return;
  self->capNhat([&] {
    self->banHienTai = ban;
    self->tabHienTai = man_hinh_ban::kNhaHang;
  });
}

void PosScreenState::bamBan(qint64 ban) { tcBamBan(ban, banCoMo(ban)); }

void PosScreenState::bamDoiBan(qint64 ban) {
  // The second of two quick taps on an open table (the view sends no click for it).
  if (banCoMo(ban)) {
    // Passed on as an ordinary tap: bamBanDangMo recognises the second one by the time and table
    // it noted at the first.
    app::chayNen(bamBanDangMo(ban));
    return;
  }
  if (!banNhanh) return;
  // A pending henMoBan_ is stopped before the table is opened here, so that it cannot fire
  // afterwards on a table already in use.
  if (henMoBan_) {
    henMoBan_->stop();
    henMoBan_->deleteLater();
  }
  // Quick-table mode: a double tap opens a free table at once (1 guest, Walk-in).
  tcMoBanNhanh(ban);
}

// The switch takes effect and is redrawn before it is stored. If storing fails, that is logged and
// the new setting still holds while the screen lives.
QCoro::Task<> PosScreenState::doiBanNhanh() {
  capNhat([&] { banNhanh = !banNhanh; });
  const QString v = banNhanh ? QStringLiteral("1") : QStringLiteral("0");
  if (const std::shared_ptr<AppDb> db = app::db()) {
    try {
      auto job = db->setSetting(QStringLiteral("pos.ban_nhanh"), v);
      co_await job;
    } catch (...) {
      app::ghiLoiBoQua(QStringLiteral("pos"), QStringLiteral("store the quick-sale switch"));
    }
  }
}

// The colours are passed as functions of banNhanh and not as fixed values, so the same widgets
// serve both states of the switch. veChonMon fills in the table count and the tooltip.
QWidget* PosScreenState::khungKhuBan() {
  auto* w = new QWidget();
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(10);
  soBanKhu_ = phan_tu::chu(QString(), 12, QFont::DemiBold, [] { return PosMau::chu54(); });
  soBanKhu_->setObjectName(QStringLiteral("soBanKhu"));
  l->addWidget(soBanKhu_);
  auto* box = new QWidget();
  auto* bl = new QHBoxLayout(box);
  bl->setContentsMargins(10, 3, 10, 3);
  bl->setSpacing(4);
  bl->addWidget(phan_tu::icon(Ma(0xe913), [this] { return banNhanh ? PosMau::chuTren(PosMau::accent()) : PosMau::chu70(); }, 16));
  bl->addWidget(phan_tu::chu(QStringLiteral("2-click"), 12, QFont::Bold,
                             [this] { return banNhanh ? PosMau::chuTren(PosMau::accent()) : PosMau::chu70(); }));
  NutBam* b = phan_tu::nutBam(box, [this] { app::chayNen(doiBanNhanh()); }, 14, 1,
                              [this] { return banNhanh ? PosMau::accent() : PosMau::tile(); });
  b->setObjectName(QStringLiteral("nutBanNhanh"));
  nutBanNhanh_ = b;
  l->addWidget(b);
  return w;
}

// ---- the redraw of these parts ---------------------------------------------------------------

OBanHien PosScreenState::oBan(qint64 so, const QDateTime& now) const {
  OBanHien o;
  o.so = so;
  o.ten = tenBanHien(so);
  // While a table is being previewed its tile is the marked one, and the current table's tile is
  // not, unless they are the same.
  o.chon = banXemTruoc ? so == *banXemTruoc : so == banHienTai;
  // A shared empty order serves tables that have none, so drawing a free table only reads and adds
  // no entry to the open orders.
  static const DonBan kTrong;
  const DonBan* timThay = cac().tim(so);
  const DonBan& don = timThay ? *timThay : kTrong;
  than_chi::DuLieuO d;
  d.tt = tcTrangThai(so);
  // For a kitchen failure the status is asked for a second time with false, and the colour follows
  // that answer while d.tt keeps the failure itself.
  d.ttMau = d.tt == ban_do::TtBan::loiBep ? tcTrangThai(so, false) : d.tt;
  d.bepKhongRo = d.tt == ban_do::TtBan::loiBep && bepKhongRo(so);
  d.coKhach = banCoMo(so);
  d.moLuc = don.openedAt;
  if (cac().henLuc.contains(so)) d.henLuc = cac().henLuc.value(so);
  d.khach = don.customer.value_or(QString());
  d.soKhach = don.guests;
  // Only the lines count: 2 at 50 with a reduction of 10 give 90. Surcharge, VAT, promotion and
  // points are left out, so the tile may differ from the total on the order panel.
  for (const CartLine& l : don.lines) d.tien += l.price * double(l.qty) - l.reduction();
  o.nd = than_chi::noiDungO(d, now);
  return o;
}

QString PosScreenState::thongTinBan(qint64 so) const {
  const QDateTime now = QDateTime::currentDateTime();
  static const DonBan kTrong;
  const DonBan* timThay = cac().tim(so);
  const DonBan& don = timThay ? *timThay : kTrong;
  const QList<CartLine>& lines = don.lines;
  ban_do::ThongTin tt;
  tt.ban = so;
  tt.ma = don.code.value_or(QString());
  if (don.openedAt) tt.moLuc = *don.openedAt;
  if (don.nv) tt.nhanVien = *don.nv;
  tt.cuaToi = banCuaToi(so);
  if (don.guests) tt.khach = *don.guests;
  tt.lines = lines;
  tt.datTruoc = cac().datTruoc.contains(so);
  if (cac().henLuc.contains(so)) tt.henLuc = cac().henLuc.value(so);
  tt.note = don.note.value_or(QString());
  return ban_do::thongTinBan(tt, now);
}

// The order panel of the current table, alone: a change to the current order redraws this and
// the current table's tile, never the layout.
void PosScreenState::veDon() {
  if (khuDon_) {
    const qint64 t = banHienTai;
    static const DonBan kTrong;
    const DonBan* timThay = cac().tim(t);
    const DonBan& don = timThay ? *timThay : kTrong;
    // The lines shown and the totals come from this one input, so the panel cannot list one state
    // of the order and add up another.
    const DauVaoTong vao = dauVaoTong(t);
    const TongDon tong = TongDon::tinh(vao).value_or(TongDon());
    DonHien d;
    d.tenBan = tenBanHien(t);
    d.coKhach = don.customer.has_value();
    d.khach = ky_tu_dieu_khien::coLap(don.customer.value_or(QStringLiteral("Walk-in")));
    // A missing code and an empty one both show as a dash; the code is dereferenced only when the
    // test has found text in it.
    d.ma = don.code.value_or(QString()).isEmpty() ? QStringLiteral("\u2014") : *don.code;
    d.chipGiam = khu_don::chipGiam(tong.discPct, tong.discAmt, tong.giamCaDon);
    d.nhanVien = phien() ? phien()->nhanVien() : QString();
    d.lines = vao.lines;
    d.ghiChu = ky_tu_dieu_khien::coLap(don.note.value_or(QString()).trimmed());
    d.coGhiChu = !d.ghiChu.isEmpty();
    d.coPhuThu = tong.surchargeVal > 0;
    d.coVat = tong.vatPct > 0;
    d.coDiem = don.diem.has_value();
    d.hienDiem = caiDatQuan.coDiem();
    d.tong << DonHien::Dong{QStringLiteral("Product amount"), tienHien(tong.subtotal)};
    d.tong << DonHien::Dong{QStringLiteral("Product reduction"), tienHien(tong.giamTay)};
    if (tong.kmBan)
      d.tong << DonHien::Dong{ngon_ngu::tr("Promotion: {0}", {ky_tu_dieu_khien::coLap(tong.kmBan->khuyenMai.name)}), QStringLiteral("-") + tienHien(tong.giamKm), false, true};
    else if (don.kmOff)
      d.tong << DonHien::Dong{QStringLiteral("Promotion off (tap to turn on)"), QString(), false, true};
    if (tong.surchargeVal > 0) d.tong << DonHien::Dong{QStringLiteral("Surcharge"), tienHien(tong.surchargeVal)};
    if (tong.vatPct > 0)
      d.tong << DonHien::Dong{QStringLiteral("VAT (") + dangTien(tong.vatPct, 0) + QStringLiteral("%)"), tienHien(tong.vatVal)};
    if (don.diem)
      d.tong << DonHien::Dong{ngon_ngu::tr("{0} used: {1}", {caiDatQuan.tenDiem(), don.diem->diem}),
                              QStringLiteral("-") + tienHien(tong.tienDiem), false, false, true};
    d.tong << DonHien::Dong{QStringLiteral("Total Amount"), tienHien(tong.total), true};
    // Listed after the total for information. The amount in d.tongTien is the plain total; nothing
    // is taken off it here for the deposit.
    if (don.coc) d.tong << DonHien::Dong{QStringLiteral("Deposit received"), tienHien(don.coc->tien)};
    d.tong << DonHien::Dong{QStringLiteral("Total quantity"), QString::number(tong.qty)};
    d.tongTien = tienHien(tong.total);
    d.nhanBep = khu_don::nhanBep(tong.kitchPending);
    d.mauBep = khu_don::stateColor(kitchTt(), nenKitch(), PosMau::accent());
    d.mauIn = khu_don::stateColor(khu_don::billTt(ttBill, banTtBill, t), nenPrint(), PosMau::accent());
    d.mauXoa = nenXoa();
    khuDon_->hien(d);
  }
  veDonThanChi();
}

// Runs the change, then redraws only what depends on the current order: its panel, the stock
// badges, which count lines on tables, and its tile. A change to another table or to the choice of
// table needs veBan or capNhat instead. An empty function just redraws and schedules the save.
void PosScreenState::capNhatDon(const std::function<void()>& update) {
  if (update) update();
  veDon();
  if (luoiMon_ && caiDatQuan.theoDoiTon()) luoiMon_->model()->veLaiHuyHieu();
  if (luoiBan_ && luoiBan_->isVisibleTo(screen_)) luoiBan_->model()->datMot(oBan(banHienTai, QDateTime::currentDateTime()));
  henLuu();
  emit daVe();
}

// Redraws after a change to one table. It falls back to the full redraw when more than a tile may
// be affected: the table is shown in the panel, the layout, theme or language has changed, a
// status filter may let the table in or out, or the counter strip is showing.
void PosScreenState::veBan(qint64 so) {
  if (!v_ || !v_->than) return;
  const bool phang = PosMau::laPhang();
  const bool trenManHinh = so == banHienTai || (banXemTruoc && *banXemTruoc == so);
  const bool boCucDoi = (phang && (!v_->tc || v_->tc->cheDo != cheDoBoCuc())) ||
                        PosMau::bo().ten + NgonNgu::ma() != v_->khoaVe;
  if (trenManHinh || boCucDoi || (phang && locTrangThai) || laQuay()) {
    veLai();
    return;
  }
  if (luoiBan_ && luoiBan_->isVisibleTo(screen_)) luoiBan_->model()->datMot(oBan(so, QDateTime::currentDateTime()));
  if (phang && v_->tc->than->currentIndex() == 1) veSoDoThanChi();
  emit daVe();
}

void PosScreenState::veChonMon() {
  // The grid: its list changes only with the search, the tab or the catalog.
  if (luoiMon_ && khungMon_) {
    // Holds what the product list depends on; the catalog is represented by lanChiMuc_, which
    // grows with each new one. The separator keeps the parts apart: without it the search "a1" in
    // group 2 and "a" in group 12 would both begin "a12".
    const QString khoa = tuKhoa + QChar(0x1f) + QString::number(nhomDangChon) + QChar(0x1f) + QString::number(xemTatCa) +
                         QChar(0x1f) + QString::number(lanChiMuc_) + QChar(0x1f) + QString::number(PosMau::laPhang());
    if (khoa != chonMon_.khoaLuoi_) {
      chonMon_.khoaLuoi_ = khoa;
      if (!tuKhoa.isEmpty()) chiMuc();
      luoiMon_->model()->datDs(monHien());
    } else if (caiDatQuan.theoDoiTon()) {
      // The list is the same, but the lines on the tables may have changed, so the badges alone
      // are drawn again.
      luoiMon_->model()->veLaiHuyHieu();
    }
    const std::optional<TienDoThucDon>& tienDo = tien_do::tienDoThucDon().value();
    int trang = 0;
    // With products to sell, or during a search, the grid stays up, even if a download is running.
    // Otherwise it is page 2 while there is progress to show and page 1 when there is none.
    if (!catalogBan.coMonDeBan() && tuKhoa.isEmpty()) trang = tienDo ? 2 : 1;
    if (khungMon_->currentIndex() != trang) khungMon_->setCurrentIndex(trang);
    if (trang == 2) veTienDo(oTienDo_);
  }
  veDon();
  if (timCtrl && !timCtrl->property("vpEnter").toBool()) {
    // Enter in the search box: a known barcode adds its product when barcodes are tracked.
    timCtrl->setProperty("vpEnter", true);
    connect(timCtrl.data(), &QLineEdit::returnPressed, this, [this] {
      if (!timCtrl || !caiDatQuan.theoDoiMaVach()) return;
      const ProdPtr p = catalogBan.theoMaVach.value(timCtrl->text().trimmed().toLower());
      if (!p || !add(p)) return;
      capNhat([&] {
        // Clearing the box would report a text change and start another search in the middle of
        // this update, so its signals are held back and tuKhoa is emptied by hand.
        const QSignalBlocker chan(timCtrl.data());
        timCtrl->clear();
        tuKhoa.clear();
      });
    });
  }
  // An empty onTap marks a grid that has just been built, so the handlers are set once for each
  // grid and not at each redraw.
  if (luoiBan_ && !luoiBan_->onTap) {
    luoiBan_->onTap = [this](qint64 b) { bamBan(b); };
    luoiBan_->onDoubleTap = [this](qint64 b) { bamDoiBan(b); };
    luoiBan_->onRong = [this](double w) { rongLuoiBan = w; };
    luoiBan_->model()->goiY = [this](qint64 so) { return thongTinBan(so); };
  }
  if (thanhQuay_ && !thanhQuay_->onTap) {
    thanhQuay_->onTap = [this](qint64 b) {
      // The coroutine takes its values as parameters and captures nothing: parameters are copied
      // into the coroutine frame, whereas captures would be gone with the temporary lambda at the
      // first wait.
      app::chayNen([](QPointer<PosScreenState> self, qint64 b) -> QCoro::Task<> {
        auto ok = self->duocVaoBan(b);
        if (!co_await ok || !self || !self->hien_) co_return;
        self->capNhat([&] { self->banHienTai = b; });
      }(this, b));
    };
  }
  // The table map, only when shown.
  if (luoiBan_ && luoiBan_->isVisibleTo(screen_)) {
    // One time for the whole pass, so that the tiles are all worked out against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    QList<OBanHien> ds;
    const QList<qint64> ban = visibleTables();
    ds.reserve(ban.size());
    for (qint64 so : ban) ds << oBan(so, now);
    luoiBan_->model()->datDs(std::move(ds));
    if (soBanKhu_) soBanKhu_->setText(ngon_ngu::soNhieu(double(ban.size()), "1 table", "{0} tables"));
    if (nutBanNhanh_) {
      nutBanNhanh_->setToolTip(NgonNgu::dich(banNhanh
          ? QStringLiteral("Double-click is ON\n  empty table  ->  opens straight away (1 guest, Walk-in)\n  open table   ->  goes in, then opens the payment box\nSingle click still works as before.\nClick to turn OFF.")
          : QStringLiteral("Double-click is OFF\nTurn it on to open a table with two clicks, and to pay an\nopen table with two clicks.")));
      nutBanNhanh_->update();
    }
  }
  // The counter-ticket strip.
  if (thanhQuay_ && laQuay()) {
    QList<std::pair<qint64, QString>> chip;
    QList<qint64> coGioMo;
    for (auto it = cac().ban.cbegin(); it != cac().ban.cend(); ++it)
      if (it->openedAt) coGioMo << it.key();
    for (qint64 so : ban_do::chipQuay(coGioMo, banQuay()))
      chip << std::pair{so, NgonNgu::dich(tenBanHien(so))};
    thanhQuay_->datChip(chip, banHienTai);
  }
}

// ---- keys ------------------------------------------------------------------------------------

bool PosScreenState::coHopTren() const {
  // True while something lies over the sales screen: a box inside the window, a Qt modal dialog or
  // the lock screen. The key handlers ask it so that keys do not act on the order behind.
  QWidget* w = mo_nhanh::cuaSoCua(screen_);
  return (w && mo_nhanh::coHopMo(w)) || QApplication::activeModalWidget() || (manKhoa_ && manKhoa_->isVisible());
}

// Calling it again changes nothing while a filter is installed, so a key cannot be handled twice.
// boPhimQuet resets the pointer, which lets the filter be installed anew.
void PosScreenState::ganPhimQuet() {
  if (chonMon_.locPhim_) return;
  chonMon_.locPhim_ = new LocPhim(this, [this](QKeyEvent* e) { return phimQuetSuKien(e); });
  qApp->installEventFilter(chonMon_.locPhim_);
}

void PosScreenState::boPhimQuet() {
  if (!chonMon_.locPhim_) return;
  qApp->removeEventFilter(chonMon_.locPhim_);
  delete chonMon_.locPhim_;
  chonMon_.locPhim_ = nullptr;
}

bool PosScreenState::phimQuetSuKien(QKeyEvent* e) {
  // Repeats of a held key are neither collected as barcode characters nor taken as shortcuts, but
  // they still reach the focused widget.
  if (e->isAutoRepeat()) return false;
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  if (caiDatQuan.theoDoiMaVach()) {
    const qint64 now = bayGioMs();
    if (enter) {
      // Gives a code only when the characters collected so far count as a scan. After that the
      // Enter never reaches phimTat, even when the product is unknown or a box is open, so a scan
      // cannot open the payment.
      if (const std::optional<QString> ma = chonMon_.boQuetMa.enter(now)) {
        if (!hien_ || !screen_->isVisible()) return false;
        const ProdPtr p = catalogBan.theoMaVach.value(ma->toLower());
        if (!p) return false;
        if (coHopTren()) return false;
        // The scanned digits that reached the search box go again; the grid then lists anew.
        const bool xoaTim = timCtrl && timCtrl->text().contains(*ma);
        if (xoaTim) {
          const QSignalBlocker chan(timCtrl.data());
          timCtrl->clear();
          tuKhoa.clear();
        }
        // The result is not looked at: the key is consumed even when add refuses, for the Enter
        // belonged to the scan.
        add(p);
        if (xoaTim) veLai();
        return true;
      }
    } else if (e->text().size() == 1 && e->text()[0].unicode() >= 32) {
      // The character is collected but not consumed, so it also lands in the focused field; that
      // is why the scan branch cleans the search box. Codes below 32, such as Tab and Escape, are
      // left out.
      chonMon_.boQuetMa.kyTu(e->text()[0], now);
    }
  }
  return phimTat(e);
}

void PosScreenState::moTab(int tab) {
  // A tab that is not shown is ignored; phimTat still consumes the shortcut in that case.
  if (!hienTab(tab)) return;
  capNhat([&] {
    tabHienTai = tab;
    tuKhoa.clear();
    if (timCtrl) {
      const QSignalBlocker chan(timCtrl.data());
      timCtrl->clear();
    }
  });
  QPointer<PosScreenState> self(this);
  // The focus is set on the next turn of the event loop, after the key event and the redraw are
  // finished; by then the screen may be hidden or gone, hence the tests.
  QTimer::singleShot(0, this, [self] {
    if (self && self->hien_ && self->timCtrl) self->timCtrl->setFocus();
  });
}

// The order of the tests decides: open boxes first, then the Alt keys, F3 and F4, which work even
// while typing, and only then the keys that a text field may claim. True means the key is used up.
bool PosScreenState::phimTat(QKeyEvent* e) {
  if (!hien_ || !screen_->isVisible() || coHopTren()) return false;
  const Qt::KeyboardModifiers mod = e->modifiers();
  // Refused before Alt is looked at, because Windows reports AltGr as Ctrl with Alt; otherwise a
  // character typed with AltGr could set off a shortcut.
  if (mod & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  QWidget* f = QApplication::focusWidget();
  const bool oChu = f && (qobject_cast<QLineEdit*>(f) || f->inherits("QTextEdit") || f->inherits("QPlainTextEdit") ||
                          f->inherits("QAbstractSpinBox"));
  if (mod & Qt::AltModifier) {
    switch (e->key()) {
      case Qt::Key_F: moTab(man_hinh_ban::kTimHoaDon); return true;
      case Qt::Key_C: moTab(man_hinh_ban::kKhachHang); return true;
      case Qt::Key_P: moTab(man_hinh_ban::kSanPham); return true;
      case Qt::Key_A: app::chayNen(addCustomer()); return true;
      case Qt::Key_R:
        // Only an order with lines takes a discount; the key is consumed either way.
        if (const DonBan* d = cac().tim(banHienTai); d && !d->lines.isEmpty()) app::chayNen(editDiscount());
        return true;
      default: return false;
    }
  }
  if (e->key() == Qt::Key_F3) {
    app::chayNen(ghiNoNhanh());
    return true;
  }
  if (e->key() == Qt::Key_F4) {
    app::chayNen(editOrderNote());
    return true;
  }
  if (oChu) {
    // While typing, Escape only takes the focus off the search box; a second Escape, with no text
    // field focused, locks the till. Other keys are left to the field.
    if (e->key() == Qt::Key_Escape) {
      if (timCtrl) timCtrl->clearFocus();
      return true;
    }
    return false;
  }
  if (e->key() == Qt::Key_Escape) {
    app::chayNen(khoaMay());
    return true;
  }
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
      (tabHienTai == man_hinh_ban::kSanPham || tabHienTai == man_hinh_ban::kNhaHang)) {
    const DonBan* d = cac().tim(banHienTai);
    // With nothing to pay for, Enter is not consumed and goes on to the focused widget.
    if (!d || d->lines.isEmpty()) return false;
    app::chayNen(pay());
    return true;
  }
  return false;
}
