// Remote requests and orders on the sales screen: the web-order poll and its dispatch, the 2 s
// order-signal check with the reachability re-check, the take with its retries, the handlers of
// table requests, bill and staff calls, provisional bills, kitchen reprints, staff-phone orders,
// the accept and reject of QR orders with the table-conflict dialog, going to a table, and the
// pull of changes made on the management web. The computing is order/don_web's.
#include <chrono>

#include <QBoxLayout>
#include <QCoro/QCoroTimer>
#include <QListView>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/nhat_ky_app.h"
#include "i18n/ngon_ngu.h"
#include "kitchen/bep_ban.h"
#include "order/ban_mo.h"
#include "order/don_web.h"
#include "order/man_hinh_ban.h"
#include "platform/am_bao.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/chon_mon.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/thanh_tin.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"
#include "sync/cau_hinh_quan.h"
#include "sync/sync_service.h"

namespace {

const QString kTag = QStringLiteral("don_web");

QString soChu(qint64 n) { return QString::number(n); }

void dayNhatKyNgay() {
  if (const std::shared_ptr<SyncService> sync = app::sync()) {
    auto job = [](std::shared_ptr<SyncService> s) -> QCoro::Task<> {
      try {
        auto up = s->pushOrderLogsNow();
        co_await up;
      } catch (...) {
      }
    };
    app::chayNen(job(sync));
  }
}

// Buttons side by side, stacked top to bottom when they do not fit.
class HangNut : public QWidget {
 public:
  explicit HangNut(QList<QWidget*> nut) : box_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(8);
    box_->addStretch(1);
    for (QWidget* w : nut) box_->addWidget(w);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    int can = 0;
    for (int i = 0; i < box_->count(); ++i)
      if (QWidget* w = box_->itemAt(i)->widget()) can += w->sizeHint().width() + box_->spacing();
    box_->setDirection(can > e->size().width() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    QWidget::resizeEvent(e);
  }

 private:
  QBoxLayout* box_;
};

}  // namespace

// ---- the poll --------------------------------------------------------------------------------

QCoro::Task<> PosScreenState::pollWebOrders() {
  QPointer<PosScreenState> self(this);
  const Session* s = phien();
  PosApi* api = app::api();
  if (!s || !s->locationId() || !api) co_return;
  const quint64 lan = ++lanPoll_;
  don_web::TraLoi r;
  try {
    auto job = api->pullWebOrders(*s->locationId());
    const Json data = co_await job;
    r = don_web::docTraLoi(data);
  } catch (...) {
    const bool offline = loi_api::loiDeHieu(std::current_exception()).mangHong();
    // Only the newest poll started speaks for the back end.
    if (!self || lan != self->lanPoll_ || !self->hien_) co_return;
    if (self->coMang == offline) {
      self->coMang = !offline;
      self->veLai();
    }
    co_return;
  }
  if (!self || lan != self->lanPoll_) co_return;
  if (r.gioMayChu) {
    gioMayChu = r.gioMayChu;
    gioMayLucKeo = QDateTime::currentDateTime();
  }
  if (r.sig) sig = r.sig;
  if (r.sigM) sigM = r.sigM;
  if (r.sigMc) sigMc = r.sigMc;
  if (!hien_) co_return;
  const don_web::PhanPhoi p = don_web::phanLoai(r.data);
  for (const Json& o : p.moBan) app::chayNen(moBanTuWeb(o));
  for (const Json& o : p.baoBan) app::chayNen(baoBan(o));
  for (const Json& o : p.tamTinh) app::chayNen(inTamTinhTuWeb(o));
  for (const Json& o : p.inLai) app::chayNen(inLaiBepTuWeb(o));
  for (const Json& o : p.nhanVien) app::chayNen(nhanDonNhanVien(o));
  const bool moi = don_web::coDonMoi(p.qr, donWeb);
  donWeb = p.qr;
  coMang = true;
  veLai();
  app::chayNen(dayAnhBan());
  if (moi) {
    AmBao::keu();
    snack(ngon_ngu::dien(QStringLiteral("🔔 {0} QR orders waiting"), {qint64(p.qr.size())}));
  }
}

QCoro::Task<> PosScreenState::ngheChuong() {
  PosApi* api = app::api();
  if (!sig || dangNgheChuong || !hien_ || !api) co_return;
  QPointer<PosScreenState> self(this);
  dangNgheChuong = true;
  const QString path = *sig;
  std::optional<QString> doc;
  {
    auto job = api->docTinHieu(path);
    doc = co_await job;
  }
  if (!self) co_return;
  xacNhanMang(doc.has_value());
  if (doc) {
    const std::optional<QString> truoc = sigDaNghe;
    sigDaNghe = doc;
    if (truoc && *truoc != *doc) {
      try {
        auto poll = pollWebOrders();
        co_await poll;
      } catch (...) {
      }
    }
  }
  if (self) self->dangNgheChuong = false;
}

void PosScreenState::xacNhanMang(bool reached) {
  if (!hien_) return;
  const QDateTime now = QDateTime::currentDateTime();
  if (!don_web::canXacNhan(reached, coMang, lucXacNhanMang, now)) return;
  lucXacNhanMang = now;
  app::chayNen(pollWebOrders());
}

// ---- the take --------------------------------------------------------------------------------

QCoro::Task<> PosScreenState::nhanYeuCau(qint64 id, std::optional<QString> code) {
  PosApi* api = app::api();
  QPointer<PosScreenState> self(this);
  if (!api || !hien_) throw std::runtime_error("the sales screen is closed");
  const std::optional<qint64> uid = phien() ? phien()->userId() : std::nullopt;
  const int buoc = chuKy_.thuNhan;
  auto goi = [api, id, code, uid]() { return api->acceptWebOrder(QString::number(id), code, uid); };
  auto cho = [buoc](int ms) -> QCoro::Task<> {
    co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(ms) * buoc / 1000));
  };
  auto ma = [](std::exception_ptr e) { return loi_api::loiDeHieu(e).ma(); };
  auto job = don_web::nhanCoThuLai(goi, cho, ma, [self] { return self && self->hien_; });
  co_await job;
}

QCoro::Task<bool> PosScreenState::layYeuCau(qint64 id, qint64 ban, std::optional<QString> code, bool traMa) {
  QPointer<PosScreenState> self(this);
  try {
    auto job = nhanYeuCau(id, code);
    co_await job;
    co_return true;
  } catch (...) {
    NhatKy::w(kTag, QStringLiteral("request %1 not taken: ").arg(id) + loi_api::loiDeHieu(std::current_exception()).toString());
  }
  if (self) {
    if (code && traMa) MaDon::traMaDon(self->cac(), ban, *code);
    self->yeuCauDaNhan.remove(id);
  }
  co_return false;
}

// The id and the table of a remote request: none when the id was taken already; raises when
// either is no whole number.
std::optional<std::pair<qint64, qint64>> PosScreenState::moiYeuCau(const Json& rec) {
  const std::optional<qint64> id = don_web::soNguyen(rec, "id");
  if (!id) throw LoiDinhDang("web order: \"id\" is not a whole number");
  if (yeuCauDaNhan.contains(*id)) return std::nullopt;
  yeuCauDaNhan.insert(*id);
  const std::optional<qint64> ban = don_web::soNguyen(rec, "table_number");
  if (!ban) throw LoiDinhDang(QStringLiteral("web order %1: \"table_number\" is not a whole number").arg(*id).toStdString());
  return std::pair{*id, *ban};
}

// The take of a request about a table as it stands (a bill or staff call, a provisional bill, a
// kitchen reprint), with the table's order code: its id and table once taken; none when the id
// was taken already or the take failed.
QCoro::Task<std::optional<std::pair<qint64, qint64>>> PosScreenState::layYeuCauBan(const Json& rec) {
  const auto yc = moiYeuCau(rec);
  if (!yc) co_return std::nullopt;
  const auto [id, ban] = *yc;
  const DonBan* d = cac().tim(ban);
  auto take = layYeuCau(id, ban, d ? d->code : std::nullopt, false);
  if (!co_await take) co_return std::nullopt;
  co_return yc;
}

// ---- table requests --------------------------------------------------------------------------

QCoro::Task<> PosScreenState::moBanTuWeb(Json rec) {
  QPointer<PosScreenState> self(this);
  const auto yc = moiYeuCau(rec);
  if (!yc) co_return;
  const auto [id, ban] = *yc;
  const bool datCho = don_web::loai(rec) == QStringLiteral("book");
  // A booking whose time cannot be read is not taken: it stays on the back end.
  const std::optional<QDateTime> hen = datCho ? don_web::docNgayGio(doc_json::giaTri(rec, "reserve_at")) : std::nullopt;
  if (datCho && !hen) {
    NhatKy::w(kTag, QStringLiteral("booking %1 of table %2: \"reserve_at\" unreadable, not taken").arg(id).arg(ban));
    co_return;
  }
  std::optional<QString> code;
  if (!datCho) code = banMo->maDon().giuMaDon(cac(), ban);
  {
    auto take = layYeuCau(id, ban, code, true);
    if (!co_await take) co_return;
  }
  if (!self || !hien_) co_return;
  const qint64 khachDoc = don_web::soNguyen(rec, "guests").value_or(1);
  const qint64 khach = don_web::soKhach(rec);
  const QString ten = don_web::tenKhach(rec);
  const QString nguoiGui = don_web::chu(rec, "customer_name");
  if (datCho) {
    // An open table keeps its guests and customer: it only gains the booking.
    const bool daMo = cac().banCoMo(ban);
    capNhat([&] {
      cac().datTruoc.insert(ban);
      cac().henLuc.insert(ban, *hen);
      if (!daMo) {
        DonBan& d = cac().cua(ban);
        d.guests = khach;
        if (d.customer != ten) {
          d.khachId.reset();
          d.khachNhom.reset();
        }
        d.customer = ten;
      }
    });
    const DonBan* d = cac().tim(ban);
    nhat_ky_don::ChiTiet ct;
    ct.ban = ban;
    ct.maDon = d ? d->code : std::nullopt;
    ct.newV = QStringLiteral("Table %1 • %2 • %3 guests • %4 • Phone · %5")
                  .arg(ban)
                  .arg(hen->toString(QStringLiteral("dd/MM HH:mm")))
                  .arg(khachDoc)
                  .arg(ten, nguoiGui);
    logKhongCho(QStringLiteral("book_table"), ct);
    snack(ngon_ngu::dien(QStringLiteral("📱 {0}: Table {1} booked {2}"), {nguoiGui, ban, hen->toString(QStringLiteral("dd/MM HH:mm"))}));
  } else {
    const bool daMo = cac().banCoMo(ban);
    capNhat([&] {
      DonBan& d = cac().cua(ban);
      if (!daMo || !d.guests) d.guests = khach;
      if (!daMo || !d.customer) d.customer = ten;
      if (!d.code) d.code = code;
      ghiNguon(ban, QStringLiteral("staff"));
      moBanLuc(ban);
      cac().datTruoc.remove(ban);
      cac().henLuc.remove(ban);
    });
    {
      auto save = luuBan(ban);
      co_await save;
    }
    if (!self) co_return;
    const DonBan& d = cac().cua(ban);
    nhat_ky_don::ChiTiet ct;
    ct.ban = ban;
    ct.maDon = d.code;
    ct.newV = QStringLiteral("Table %1 • %2 guests • %3 • Phone · %4").arg(ban).arg(d.guests.value_or(1)).arg(d.customer.value_or(QString()), nguoiGui);
    logKhongCho(QStringLiteral("open_table"), ct);
    snack(ngon_ngu::dien(QStringLiteral("📱 {0}: Table {1} opened ({2} guests)"), {nguoiGui, ban, d.guests.value_or(1)}));
  }
  dayNhatKyNgay();
  app::chayNen(dayAnhBan());
}

QCoro::Task<> PosScreenState::baoBan(Json rec) {
  QPointer<PosScreenState> self(this);
  auto take = layYeuCauBan(rec);
  const auto yc = co_await take;
  if (!yc || !self) co_return;
  const auto [id, ban] = *yc;
  const bool hoaDon = don_web::loai(rec) == QStringLiteral("bill");
  const QString nguon = don_web::chu(rec, "nguon");
  const QString ai = don_web::tuNhanVien(rec) ? don_web::chu(rec, "customer_name") : QStringLiteral("QR guest");
  nhat_ky_don::ChiTiet ct;
  ct.oldV = (nguon.isEmpty() ? QStringLiteral("qr") : nguon) + QLatin1Char('#') + soChu(id);
  ct.newV = QStringLiteral("Table %1 • %2").arg(ban).arg(ai);
  logKhongCho(hoaDon ? QStringLiteral("bill_request") : QStringLiteral("call_staff"), ct);
  dayNhatKyNgay();
  if (!hien_ || !thanhTin_) co_return;
  AmBao::keu();
  const QString aiHien = don_web::tuNhanVien(rec) ? ai : ngon_ngu::tr("QR guest");
  if (hoaDon)
    thanhTin_->hienGoi(ngon_ngu::tr("🧾 Table {0} asks for the bill — {1}", {ban, aiHien}), chuKy_.goi, QColor(0x2e, 0x7d, 0x32));
  else
    thanhTin_->hienGoi(ngon_ngu::tr("🙋 Table {0} is calling staff — {1}", {ban, aiHien}), chuKy_.goi, QColor(0xe6, 0x51, 0x00));
}

QCoro::Task<> PosScreenState::inTamTinhTuWeb(Json rec) {
  QPointer<PosScreenState> self(this);
  auto take = layYeuCauBan(rec);
  const auto yc = co_await take;
  if (!yc || !self || !hien_) co_return;
  const auto [id, ban] = *yc;
  std::optional<QString> ketQua;
  bool daBao = false;
  {
    auto print = printBill(ban, don_web::chu(rec, "customer_name"), [&](std::optional<QString> loi) {
      ketQua = std::move(loi);
      daBao = true;
    });
    co_await print;
  }
  if (!self || !daBao) co_return;
  auto report = bep->baoBep({id}, ketQua ? QStringLiteral("loi") : QStringLiteral("ok"), ketQua);
  co_await report;
}

QCoro::Task<> PosScreenState::inLaiBepTuWeb(Json rec) {
  QPointer<PosScreenState> self(this);
  auto take = layYeuCauBan(rec);
  const auto yc = co_await take;
  if (!yc || !self || !hien_) co_return;
  const auto [id, ban] = *yc;
  QSet<QString> uids;
  for (const CartLine& l : monBepLoi(ban)) uids.insert(l.uid);
  if (uids.isEmpty()) {
    auto report = bep->baoBep({id}, QStringLiteral("ok"));
    co_await report;
    co_return;
  }
  auto print = printKitchen(ban, uids, QStringLiteral("Phone · ") + don_web::chu(rec, "customer_name"), id);
  co_await print;
}

// ---- orders of items -------------------------------------------------------------------------

QCoro::Task<> PosScreenState::nhanDonNhanVien(Json rec) {
  QPointer<PosScreenState> self(this);
  const auto yc = moiYeuCau(rec);
  if (!yc) co_return;
  const auto [id, ban] = *yc;
  don_web::KetQuaMon mon = don_web::dongTuMon(rec);
  if (mon.loi) {
    // Refused whole before the take: it stays on the back end, and is not tried again here.
    NhatKy::w(kTag, QStringLiteral("staff order %1 refused: ").arg(id) + mon.loi->moTa());
    co_return;
  }
  const QString code = banMo->maDon().giuMaDon(cac(), ban);
  {
    auto take = layYeuCau(id, ban, code, true);
    if (!co_await take) co_return;
  }
  if (!self || !hien_) co_return;
  AmBao::keu();
  const QString nguoiGui = don_web::chu(rec, "customer_name");
  QSet<QString> uids;
  capNhat([&] {
    DonBan& d = cac().cua(ban);
    const bool coMon = !d.lines.isEmpty();
    if (!d.code) d.code = code;
    ghiNguon(ban, QStringLiteral("staff"));
    if (!coMon) moBanLuc(ban);
    for (const CartLine& l : mon.lines) {
      d.lines.append(l);
      uids.insert(l.uid);
    }
  });
  {
    auto save = luuBan(ban);
    co_await save;
  }
  if (!self) co_return;
  nhat_ky_don::ChiTiet ct;
  ct.ban = ban;
  ct.maDon = cac().cua(ban).code;
  ct.oldV = QStringLiteral("staff#") + soChu(id);
  ct.newV = QStringLiteral("Table %1 • %2 items • %3").arg(ban).arg(mon.lines.size()).arg(nguoiGui);
  ct.amount = don_web::soThuc(rec, "total");
  logKhongCho(QStringLiteral("accept_web_order"), ct);
  dayNhatKyNgay();
  if (!hien_) co_return;
  {
    auto print = printKitchen(ban, uids, QStringLiteral("Phone · ") + nguoiGui, id);
    co_await print;
  }
  if (!self || !hien_) co_return;
  snack(ngon_ngu::dien(QStringLiteral("📱 {0} → Table {1} ({2})"), {nguoiGui, ban, qint64(mon.lines.size())}));
  app::chayNen(dayAnhBan());
}

QCoro::Task<> PosScreenState::acceptWebOrder(Json rec) {
  QPointer<PosScreenState> self(this);
  const qint64 id = don_web::soNguyen(rec, "id").value_or(0);
  if (donWebDangNhan.contains(id)) co_return;
  donWebDangNhan.insert(id);
  veLai();
  std::exception_ptr loi;
  try {
    auto job = nhanDonQr(rec, id);
    co_await job;
  } catch (...) {
    loi = std::current_exception();
  }
  if (!self) co_return;
  donWebDangNhan.remove(id);
  if (hien_) veLai();
  if (loi) std::rethrow_exception(loi);
}

QCoro::Task<> PosScreenState::nhanDonQr(Json rec, qint64 id) {
  QPointer<PosScreenState> self(this);
  {
    auto allowed = choPhep(caiDatQuan.xacNhanDon(), QStringLiteral("confirm QR orders"));
    if (!co_await allowed) co_return;
  }
  if (!self) co_return;
  const std::optional<qint64> soBan = don_web::soNguyen(rec, "table_number");
  if (!soBan) throw LoiDinhDang("QR order: \"table_number\" is not a whole number");
  qint64 ban = *soBan;
  don_web::KetQuaMon mon = don_web::dongTuMon(rec);
  if (mon.loi) {
    QString ly;
    switch (mon.loi->kieu) {
      case don_web::LoiMon::Kieu::soLuong: ly = ngon_ngu::tr("\"{0}\" has no valid quantity", {mon.loi->ten}); break;
      case don_web::LoiMon::Kieu::gia: ly = ngon_ngu::tr("\"{0}\" has no valid price", {mon.loi->ten}); break;
      default: ly = ngon_ngu::tr("The order's items cannot be read"); break;
    }
    snack(ngon_ngu::tr("Could not accept the order: ") + ly);
    co_return;
  }
  const DonBan* d = cac().tim(ban);
  if (d && !d->lines.isEmpty()) {
    std::optional<QString> chon;
    {
      auto ask = resolveTableConflict(ban);
      chon = co_await ask;
    }
    if (!self || !chon) co_return;
    if (*chon == QLatin1String("other")) {
      std::optional<qint64> moi;
      {
        auto pick = pickFreeTable();
        moi = co_await pick;
      }
      if (!self || !moi) co_return;
      ban = *moi;
    }
  }
  const QString code = banMo->maDon().giuMaDon(cac(), ban);
  try {
    auto take = nhanYeuCau(id, code);
    co_await take;
  } catch (...) {
    const LoiApi e = loi_api::loiDeHieu(std::current_exception());
    if (!self) co_return;
    MaDon::traMaDon(cac(), ban, code);
    snack(ngon_ngu::tr("Could not accept the order: ") + NgonNgu::dich(e.thongBao()));
    app::chayNen(pollWebOrders());
    co_return;
  }
  if (!self || !hien_) co_return;
  const std::optional<QString> ten = doc_json::chuoi(rec, "customer_name");
  QSet<QString> uids;
  capNhat([&] {
    DonBan& don = cac().cua(ban);
    if (!don.code) don.code = code;
    ghiNguon(ban, QStringLiteral("qr"));
    moBanLuc(ban);
    // A guest's name never replaces a registered customer's.
    if (ten && !ten->isEmpty() && !don.khachId) don.customer = *ten;
    for (const CartLine& l : mon.lines) {
      don.lines.append(l);
      uids.insert(l.uid);
    }
    donWeb = don_web::boDon(donWeb, don_web::chu(rec, "id"));
  });
  if (duocXemBan(ban)) denBan(ban);
  const Json& items = doc_json::giaTri(rec, "items");
  nhat_ky_don::ChiTiet ct;
  ct.ban = ban;
  ct.maDon = cac().cua(ban).code;
  ct.oldV = QStringLiteral("web#") + soChu(id);
  ct.newV = QStringLiteral("Table %1 • %2 items").arg(ban).arg(items.is_array() ? qint64(items.size()) : 0);
  ct.amount = don_web::soThuc(rec, "total");
  logKhongCho(QStringLiteral("accept_web_order"), ct);
  dayNhatKyNgay();
  if (!hien_) co_return;
  {
    auto print = printKitchen(ban, uids, QStringLiteral("QR · ") + ten.value_or(QStringLiteral("Guest")), id);
    co_await print;
  }
  if (!self || !hien_) co_return;
  snack(ngon_ngu::dien(QStringLiteral("QR order accepted to Table {0}"), {ban}));
}

QCoro::Task<std::optional<QString>> PosScreenState::resolveTableConflict(qint64 ban) {
  const DonBan* d = cac().tim(ban);
  const double tong = d ? don_web::tongDong(d->lines) : 0.0;
  auto build = [ban, tong](mo_nhanh::LopHop*) -> QWidget* {
    auto* text = phan_tu::chu(ngon_ngu::tr("Table {0} has an open order of ${1}.", {ban, QString::number(tong, 'f', 2)}) +
                                  QLatin1Char('\n') + ngon_ngu::tr("Who is this new QR order for?"),
                              15, QFont::Normal, [] { return PosMau::chu70(); });
    text->setXuongDong(true);
    text->setMinimumWidth(360);
    auto* col = new QWidget();
    auto* l = new QVBoxLayout(col);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(16);
    auto* tieuDe = phan_tu::chu(ngon_ngu::tr("Table {0} already has an order", {ban}), 18, QFont::Bold, [] { return PosMau::chu(); });
    l->addWidget(tieuDe);
    l->addWidget(text);
    QWidget* box = phan_tu::hopTron(col);
    box->setObjectName(QStringLiteral("hopXungDot"));
    NutBam* hold = phan_tu::nutChu(QStringLiteral("Hold"), false, [box] { mo_nhanh::dong(box); });
    NutBam* other = phan_tu::nutChu(QStringLiteral("New guests — pick a free table"), false,
                                    [box] { mo_nhanh::dong(box, QVariant(QStringLiteral("other"))); });
    NutBam* merge = phan_tu::nutChu(QStringLiteral("Same guests — add to the order"), true,
                                    [box] { mo_nhanh::dong(box, QVariant(QStringLiteral("merge"))); });
    l->addWidget(new HangNut({hold, other, merge}));
    return box;
  };
  std::optional<QVariant> r;
  {
    auto dlg = mo_nhanh::hopThoai(build, ngu());
    r = co_await dlg;
  }
  if (!r) co_return std::nullopt;
  co_return r->toString();
}

QCoro::Task<> PosScreenState::rejectWebOrder(Json rec) {
  QPointer<PosScreenState> self(this);
  {
    auto allowed = choPhep(caiDatQuan.xacNhanDon(), QStringLiteral("reject QR orders"));
    if (!co_await allowed) co_return;
  }
  if (!self) co_return;
  const QString ban = don_web::chu(rec, "table_number");
  const double tong = don_web::soThuc(rec, "total");
  const QString noiDung = ngon_ngu::dien(QStringLiteral("Table {0}"), {ban}) + QStringLiteral(" • ") + m(tong) + QLatin1Char(' ') + TyGia::goc;
  std::optional<bool> ok;
  {
    auto ask = dialog(QStringLiteral("Reject this QR order?"), [noiDung] {
      auto* t = phan_tu::chu(NgonNgu::dich(noiDung), 15, QFont::Normal, [] { return PosMau::chu70(); });
      t->setObjectName(QStringLiteral("noiDung"));
      return static_cast<QWidget*>(t);
    });
    ok = co_await ask;
  }
  if (!self || ok != true) co_return;
  const QString id = don_web::chu(rec, "id");
  try {
    PosApi* api = app::api();
    if (!api) throw std::runtime_error("no back end");
    {
      auto job = api->rejectWebOrder(id, phien() ? phien()->userId() : std::nullopt);
      co_await job;
    }
    if (!self) co_return;
    capNhat([&] { donWeb = don_web::boDon(donWeb, id); });
    nhat_ky_don::ChiTiet ct;
    ct.oldV = QStringLiteral("web#") + id;
    ct.newV = QStringLiteral("Table ") + ban;
    ct.amount = tong;
    {
      auto record = log(QStringLiteral("reject_web_order"), ct);
      co_await record;
    }
    if (!self) co_return;
    dayNhatKyNgay();
    snack(QStringLiteral("QR order rejected"));
  } catch (...) {
    const LoiApi e = loi_api::loiDeHieu(std::current_exception());
    if (!self) co_return;
    snack(ngon_ngu::tr("Error: ") + NgonNgu::dich(e.thongBao()));
    app::chayNen(pollWebOrders());
  }
}

// ---- going to a table ------------------------------------------------------------------------

void PosScreenState::denBan(qint64 ban) {
  capNhat([&] {
    banHienTai = ban;
    tabHienTai = man_hinh_ban::kNhaHang;
    khuDangChon = khuChua(ban);
    locTrangThai.reset();
  });
  QPointer<PosScreenState> self(this);
  QTimer::singleShot(0, this, [self, ban] {
    if (self && self->hien_) self->cuonToiBan(ban);
  });
}

int PosScreenState::khuChua(qint64 ban) const {
  if (soDoBan.banCuaTab(khuDangChon).contains(ban)) return khuDangChon;
  for (int i = 0; i < soDoBan.khu.size(); ++i)
    if (soDoBan.khu[i].ban.contains(ban)) return i + 1;
  return 0;
}

void PosScreenState::cuonToiBan(qint64 ban) {
  const QList<qint64> hien = visibleTables();
  const int p = int(hien.indexOf(ban));
  if (p >= 0 && luoiBan_ && luoiBan_->isVisible() && rongLuoiBan > 0) {
    QScrollBar* sb = luoiBan_->verticalScrollBar();
    sb->setValue(int(don_web::cuonLuoi(p, rongLuoiBan, luoiBan_->viewport()->height(), sb->maximum())));
  }
  if (cuonKhu && cuonKhu->isVisible()) {
    const QStringList ten = soDoBan.tenTab();
    QScrollBar* sb = cuonKhu->horizontalScrollBar();
    sb->setValue(int(don_web::cuonKhu(ten.mid(0, std::min<qsizetype>(khuDangChon, ten.size())), sb->maximum())));
  }
}

// ---- the pull of changes made on the web -----------------------------------------------------

QCoro::Task<> PosScreenState::keoThayDoiTuWeb() {
  if (!hien_ || dangKeoWeb) co_return;
  QPointer<PosScreenState> self(this);
  dangKeoWeb = true;
  // The running flag is cleared on every way out.
  auto xong = qScopeGuard([self] {
    if (self) self->dangKeoWeb = false;
  });
  try {
    app::chayNen(keoTon());
    const std::shared_ptr<SyncService> sync = app::sync();
    if (!sync) co_return;
    KetQuaKeo keo;
    {
      auto pull = sync->pull();
      keo = co_await pull;
    }
    if (!self) co_return;
    lucKeoWeb = QDateTime::currentDateTime();
    if (!hien_) co_return;
    app::chayNen(napKhuyenMai());
    app::chayNen(napCoc());
    if (keo.mon + keo.bienThe > 0) {
      auto reload = loadReal();
      co_await reload;
      if (!self) co_return;
      if (hien_) snack(ngon_ngu::dien(QStringLiteral("Received {0} product updates from the management web"), {keo.mon}));
    }
    if (const std::shared_ptr<CauHinhQuan> ch = app::cauHinh()) {
      QStringList doi;
      {
        auto sync2 = ch->dongBo();
        doi = co_await sync2;
      }
      if (!self) co_return;
      if (!doi.isEmpty() && hien_) {
        auto reload = napCauHinhTuDia();
        co_await reload;
        if (!self) co_return;
        if (hien_) snack(ngon_ngu::dien(QStringLiteral("Received new store settings ({0})"), {doi.join(QStringLiteral(", "))}));
      }
    }
    if (PosApi* api = app::api()) {
      try {
        auto me = api->me();
        const Json u = co_await me;
        if (!self) co_return;
        const Json& quyen = doc_json::giaTri(u, "permissions");
        if (quyen.is_array() && phien()) {
          QStringList q, v;
          for (const Json& x : quyen)
            if (auto t = doc_json::vanBan(x)) q << *t;
          const Json& vaiTro = doc_json::giaTri(u, "roles");
          std::optional<QStringList> vt;
          if (vaiTro.is_array()) {
            for (const Json& x : vaiTro)
              if (auto t = doc_json::vanBan(x)) v << *t;
            vt = v;
          }
          auto save = phien()->luuQuyen(q, vt);
          co_await save;
        }
      } catch (...) {
      }
      if (!self) co_return;
    }
    auto notices = keoThongBao();
    co_await notices;
  } catch (...) {
  }
}

QCoro::Task<> PosScreenState::keoNeuCan() {
  if (dangKeoWeb) co_return;
  QPointer<PosScreenState> self(this);
  PosApi* api = app::api();
  std::optional<QString> gop;
  const bool coSig = sigM.has_value();
  if (coSig && api) {
    std::optional<QString> a, b;
    {
      auto job = api->docTinHieu(*sigM);
      a = co_await job;
    }
    if (!self) co_return;
    if (sigMc && a) {
      auto job = api->docTinHieu(*sigMc);
      b = co_await job;
    }
    if (!self) co_return;
    gop = don_web::gopTinHieu(a, sigMc.has_value(), b);
  }
  if (!don_web::nenKeo(coSig, gop, sigMDaKeo, lucKeoWeb, QDateTime::currentDateTime())) co_return;
  const std::optional<QDateTime> truoc = lucKeoWeb;
  {
    auto pull = keoThayDoiTuWeb();
    co_await pull;
  }
  if (!self) co_return;
  // Kept only after a good download.
  if (gop && lucKeoWeb != truoc) sigMDaKeo = gop;
}
