#include "screens/payment/hop_thanh_toan.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "screens/kit/bo_cuc.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"
#include "services/ty_gia.h"

namespace {

constexpr int kRong = 480;       // the dialog's width (at most 493)
constexpr int kCaoDuoi = 264;    // the bottom panel's fixed height

// A chip: its label, marked when chosen.
NutBam* chip(const QString& label, bool chon, std::function<void()> onTap) {
  auto* t = phan_tu::chu(label, 13, QFont::DemiBold, [chon] { return chon ? QColor(Qt::white) : PosMau::chu70(); });
  t->setCanh(Qt::AlignCenter);
  t->setContentsMargins(12, 0, 12, 0);
  NutBam* b = phan_tu::nutBam(t, std::move(onTap), 10, 0.8, [chon] { return chon ? PosMau::accent() : PosMau::tile(); });
  b->setFixedHeight(34);
  return b;
}

// A row "label .... value".
QWidget* dongGiaTri(Text*& nhan, Text*& giaTri, const QString& label, int px) {
  auto* w = new QWidget();
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  nhan = phan_tu::chu(label, 15, QFont::Normal, [] { return PosMau::chu70(); });
  giaTri = phan_tu::chu(QString(), px, QFont::Bold, [] { return PosMau::chu(); });
  giaTri->setCanh(Qt::AlignRight | Qt::AlignVCenter);
  h->addWidget(nhan);
  h->addStretch();
  h->addWidget(giaTri);
  return w;
}

}  // namespace

HopThanhToan::HopThanhToan(VaoHopThanhToan vao, std::shared_ptr<std::optional<KetQuaTra>> ketQua, QWidget* parent)
    : QWidget(parent), s_(std::move(vao)), ketQua_(std::move(ketQua)) {
  setObjectName(QStringLiteral("hopThanhToan"));
  setFixedWidth(kRong);
  setFocusPolicy(Qt::StrongFocus);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 16, 20, 16);
  col->setSpacing(10);

  // 1. Title and "Close".
  auto* dau = new QHBoxLayout();
  tieuDe_ = phan_tu::chu(QString(), 19, QFont::Bold, [] { return PosMau::chu(); });
  tieuDe_->setObjectName(QStringLiteral("tieuDe"));
  dau->addWidget(tieuDe_, 1);
  dau->addWidget(phan_tu::nutChu(QStringLiteral("Close"), false, [this] { mo_nhanh::dong(this); }));
  col->addLayout(dau);

  // 2. Chips.
  auto* chips = new QHBoxLayout();
  chips->setSpacing(6);
  chipCach_ = new QHBoxLayout();
  chipCach_->setSpacing(6);
  chipTien_ = new QHBoxLayout();
  chipTien_->setSpacing(6);
  chips->addLayout(chipCach_);
  chips->addStretch();
  chips->addLayout(chipTien_);
  col->addLayout(chips);

  // 3. Amounts.
  nhanChia_ = phan_tu::chu(QString(), 14, QFont::DemiBold, [] { return PosMau::accent(); });
  nhanChia_->setObjectName(QStringLiteral("nhanChia"));
  col->addWidget(nhanChia_);
  Text* nhanPhaiTra = nullptr;
  col->addWidget(dongGiaTri(nhanPhaiTra, phaiTra_, QStringLiteral("Amount"), 26));
  phaiTra_->setObjectName(QStringLiteral("phaiTra"));
  quyDoi_ = phan_tu::chu(QString(), 13, QFont::Normal, [] { return PosMau::chu60(); });
  quyDoi_->setObjectName(QStringLiteral("quyDoi"));
  quyDoi_->setCanh(Qt::AlignRight | Qt::AlignVCenter);
  col->addWidget(quyDoi_);
  dongNhan_ = dongGiaTri(nhanNhan_, giaTriNhan_, QStringLiteral("Cash"), 20);
  giaTriNhan_->setObjectName(QStringLiteral("giaTriNhan"));
  col->addWidget(dongNhan_);
  Text* nhanThoi = nullptr;
  dongThoi_ = dongGiaTri(nhanThoi, giaTriThoi_, QStringLiteral("Change"), 20);
  giaTriThoi_->setObjectName(QStringLiteral("giaTriThoi"));
  col->addWidget(dongThoi_);
  thieu_ = phan_tu::chu(QString(), 13, QFont::DemiBold, [] { return PosMau::vienChon(); });
  thieu_->setObjectName(QStringLiteral("thieu"));
  col->addWidget(thieu_);
  dongPhong_ = phan_tu::chu(QString(), 14, QFont::Normal, [this] { return s_.phong ? PosMau::chu() : PosMau::vienChon(); });
  dongPhong_->setObjectName(QStringLiteral("dongPhong"));
  dongPhong_->setXuongDong(true);
  col->addWidget(dongPhong_);
  chuKhach_ = phan_tu::chu(QString(), 14, QFont::Normal, [this] { return s_.khachNo ? PosMau::chu() : PosMau::vienChon(); });
  chuKhach_->setXuongDong(true);
  dongKhach_ = phan_tu::nutBam(chuKhach_, [this] { chonKhach(); }, 8, 0.6);
  dongKhach_->setObjectName(QStringLiteral("dongKhach"));
  col->addWidget(dongKhach_);

  // 4. "Pay" and "Pay + Print".
  auto* nut = new QHBoxLayout();
  nut->setSpacing(10);
  auto nutLon = [this](const QString& label, bool in) {
    auto* t = phan_tu::chu(label, 17, QFont::Bold, [this] { return s_.duTien() ? QColor(Qt::white) : PosMau::chu38(); });
    t->setCanh(Qt::AlignCenter);
    NutBam* b = phan_tu::nutBam(t, [this, in] { xong(in); }, 14, 1, [this, in] {
      if (!s_.duTien()) return PosMau::tile();
      return in ? PosMau::nutLuu() : PosMau::accent();
    });
    b->setFixedHeight(56);
    return b;
  };
  nutTra_ = nutLon(QStringLiteral("Pay"), false);
  nutTra_->setObjectName(QStringLiteral("nutTra"));
  nutTraIn_ = nutLon(QStringLiteral("Pay + Print"), true);
  nutTraIn_->setObjectName(QStringLiteral("nutTraIn"));
  nut->addWidget(nutTra_);
  nut->addWidget(nutTraIn_);
  col->addLayout(nut);

  // 5. Keypad, room grid or empty space.
  duoi_ = new QStackedWidget();
  duoi_->setFixedHeight(kCaoDuoi);
  banPhim_ = new QWidget();
  auto* g = new QGridLayout(banPhim_);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(6);
  const QStringList phim = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "000", "0", "."};
  for (int i = 0; i < phim.size(); ++i) {
    const QString k = phim[i];
    auto* t = phan_tu::chu(k, 22, QFont::DemiBold, [] { return PosMau::chu(); });
    t->setCanh(Qt::AlignCenter);
    NutBam* b = phan_tu::nutBam(t, [this, k] { bam(k); }, 10, 1, [] { return PosMau::tile(); });
    b->setObjectName(QStringLiteral("phim_") + k);
    g->addWidget(b, i / 3, i % 3);
  }
  Text* xoa = phan_tu::chu(QStringLiteral("⌫"), 24, QFont::Normal, [] { return PosMau::chu(); });
  xoa->setCanh(Qt::AlignCenter);
  NutBam* nutXoa = phan_tu::nutBam(xoa, [this] { bam(QStringLiteral("del")); }, 10, 1, [] { return PosMau::tile(); });
  nutXoa->setObjectName(QStringLiteral("phim_del"));
  nutXoa->setToolTip(NgonNgu::dich(QStringLiteral("Delete the last digit")));
  g->addWidget(nutXoa, 0, 3, 2, 1);
  chuEnter_ = phan_tu::chu(QStringLiteral("Enter"), 18, QFont::Bold, [this] { return s_.duTien() ? PosMau::chu() : PosMau::chu38(); });
  chuEnter_->setCanh(Qt::AlignCenter);
  NutBam* nutEnter = phan_tu::nutBam(chuEnter_, [this] { traBangEnter(); }, 10, 1, [] { return PosMau::tile(); });
  nutEnter->setObjectName(QStringLiteral("phim_enter"));
  g->addWidget(nutEnter, 2, 3, 2, 1);
  for (int r = 0; r < 4; ++r) g->setRowStretch(r, 1);
  for (int c = 0; c < 4; ++c) g->setColumnStretch(c, 1);
  duoi_->addWidget(banPhim_);
  luoiPhong_ = new QWidget();
  luoiPhong_->setObjectName(QStringLiteral("luoiPhong"));
  new QVBoxLayout(luoiPhong_);
  duoi_->addWidget(luoiPhong_);
  trong_ = new QWidget();
  duoi_->addWidget(trong_);
  col->addWidget(duoi_);

  // Opening on credit opens the picker once the dialog is first shown.
  moKhachLanDau_ = s_.cach == QLatin1String("credit");
  veLuoiPhong();
  veChip();
  ve();
}

void HopThanhToan::veChip() {
  bo_cuc::xoaHet(chipCach_);
  bo_cuc::xoaHet(chipTien_);
  for (const auto& [key, label] : s_.chips()) {
    NutBam* b = chip(label, s_.cach == key, [this, key = key] { chonCach(key); });
    b->setObjectName(QStringLiteral("chip_") + key);
    chipCach_->addWidget(b);
  }
  for (const QString& c : s_.dsTien()) {
    NutBam* b = chip(c, s_.cur() == c, [this, c] { chonTien(c); });
    b->setObjectName(QStringLiteral("tien_") + c);
    chipTien_->addWidget(b);
  }
}

void HopThanhToan::veLuoiPhong() {
  auto* col = static_cast<QVBoxLayout*>(luoiPhong_->layout());
  bo_cuc::xoaHet(col);
  col->setContentsMargins(0, 0, 0, 0);
  const std::optional<DsPhongDangO>& ds = s_.vao().dsPhong;
  const qint64 tuoi = s_.tuoiPhong(QDateTime::currentDateTime());
  if (ds && ds->at.isValid() && tuoi >= 2) {
    Text* c = phan_tu::chu(ngon_ngu::tr("Room list as of {0} min ago (offline?) — the server re-checks the room when the invoice arrives.", {tuoi}),
                           12, QFont::Normal, [] { return PosMau::vienChon(); });
    c->setObjectName(QStringLiteral("tuoiPhong"));
    c->setXuongDong(true);
    col->addWidget(c);
  }
  if (!ds || ds->rooms.isEmpty()) {
    Text* t = phan_tu::chu(QStringLiteral("No rooms have guests right now."), 14, QFont::Normal, [] { return PosMau::chu60(); });
    t->setObjectName(QStringLiteral("khongPhong"));
    t->setCanh(Qt::AlignCenter);
    col->addWidget(t, 1);
    return;
  }
  auto* area = new QScrollArea();
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* inner = new QWidget();
  auto* g = new QGridLayout(inner);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(6);
  int i = 0;
  for (const PhongDangO& p : ds->rooms) {
    auto* o = new QWidget();
    auto* v = new QVBoxLayout(o);
    v->setContentsMargins(8, 6, 8, 6);
    v->setSpacing(2);
    Text* so = phan_tu::chu(p.room, 16, QFont::Bold, [] { return PosMau::chu(); });
    so->setCanh(Qt::AlignCenter);
    so->setTran(Text::Tran::BaCham);
    Text* khach = phan_tu::chu(p.guest, 12, QFont::Normal, [] { return PosMau::chu60(); });
    khach->setCanh(Qt::AlignCenter);
    khach->setTran(Text::Tran::BaCham);
    khach->setSoDong(1);
    v->addWidget(so);
    v->addWidget(khach);
    const qint64 stay = p.stayId;
    NutBam* b = phan_tu::nutBam(o, [this, p] { chonPhong(p); }, 10, 1,
                                [this, stay] { return s_.phong && s_.phong->stayId == stay ? PosMau::tileSel() : PosMau::tile(); });
    b->setObjectName(QStringLiteral("phong_") + p.room);
    b->setFixedHeight(58);
    g->addWidget(b, i / 3, i % 3);
    ++i;
  }
  g->setRowStretch(i / 3 + 1, 1);
  area->setWidget(inner);
  col->addWidget(area, 1);
}

void HopThanhToan::ve() {
  const QString& c = s_.cach;
  const bool tien = c == QLatin1String("cash") || c == QLatin1String("bank_transfer") || c == QLatin1String("prepaid");
  QString tieuDe = s_.tieuDe();
  {
    // The method word is translated on its own; the room number is not.
    const QString dau = QStringLiteral("Pay by ");
    QString tu = tieuDe.mid(dau.size());
    QString phong;
    if (const qsizetype k = tu.indexOf(QStringLiteral(" — Room ")); k >= 0) {
      phong = NgonNgu::dich(QStringLiteral(" — Room ")) + tu.mid(k + 8);
      tu = tu.left(k);
    }
    tieuDe_->setText(ngon_ngu::tr(QStringLiteral("Pay by {0}"), {NgonNgu::dich(tu)}) + phong);
  }
  nhanChia_->setVisible(s_.vao().nhanChia.has_value());
  if (s_.vao().nhanChia) nhanChia_->setText(QStringLiteral("⇄ ") + *s_.vao().nhanChia);
  phaiTra_->setText(s_.dangSo(s_.phaiTra()) + QLatin1Char(' ') + s_.cur());
  quyDoi_->setVisible(s_.dsTien().size() > 1);
  quyDoi_->setText(s_.quyDoi());
  dongNhan_->setVisible(tien && c != QLatin1String("prepaid"));
  dongThoi_->setVisible(tien && c != QLatin1String("prepaid"));
  nhanNhan_->setText(c == QLatin1String("bank_transfer") ? QStringLiteral("Received") : QStringLiteral("Cash"));
  giaTriNhan_->setText(s_.cash.isEmpty() ? QStringLiteral("0") : s_.cash);
  giaTriNhan_->setMau(s_.thay ? [] { return PosMau::accent(); } : Text::MauFn([] { return PosMau::chu(); }));
  giaTriThoi_->setText(s_.dangSo(s_.tienThoi()));
  const double thieu = s_.thieu();
  thieu_->setVisible(thieu > 0);
  thieu_->setText(ngon_ngu::tr(QStringLiteral("Not enough: {0} more"), {s_.dangSo(thieu)}));
  dongPhong_->setVisible(c == QLatin1String("room_charge"));
  dongPhong_->setText(s_.phong ? ngon_ngu::tr(QStringLiteral("Charge to {0} ({1})"), {s_.phong->nhan(), s_.phong->code})
                               : QStringLiteral("Choose the guest room. The bill is charged to the room and paid at check-out."));
  dongKhach_->setVisible(c == QLatin1String("credit"));
  chuKhach_->setText(s_.khachNo ? ngon_ngu::tr(QStringLiteral("The whole bill becomes the debt of {0} — tap to change."), {s_.khachNo->ten})
                                : QStringLiteral("Choose the customer who owes this bill (tap here)."));
  duoi_->setCurrentWidget(c == QLatin1String("room_charge") ? luoiPhong_ : c == QLatin1String("credit") ? trong_ : banPhim_);
  update();
  for (QWidget* w : findChildren<QWidget*>()) w->update();
}

void HopThanhToan::bam(const QString& key) {
  s_.bam(key);
  ve();
}

void HopThanhToan::chonCach(const QString& key) {
  const bool moKhach = s_.chonCach(key);
  veChip();
  ve();
  if (moKhach) chonKhach();
}

void HopThanhToan::chonTien(const QString& code) {
  s_.chonTien(code);
  veChip();
  ve();
}

void HopThanhToan::chonPhong(const PhongDangO& p) {
  s_.chonPhong(p);
  ve();
}

void HopThanhToan::xong(bool inHoaDon) {
  const std::optional<KetQuaTra> r = s_.ketQua(inHoaDon);
  if (!r) return;
  *ketQua_ = r;
  mo_nhanh::dong(this, QVariant(true));
}

void HopThanhToan::chonKhach() {
  if (!s_.vao().chonKhachNo) return;
  QPointer<HopThanhToan> self(this);
  auto pick = s_.vao().chonKhachNo;
  [](QPointer<HopThanhToan> self, decltype(pick) pick) -> QCoro::Task<> {
    auto job = pick();
    const std::optional<KhachNo> k = co_await job;
    if (!self) co_return;
    self->s_.nhanKhachNo(k);
    self->ve();
  }(self, std::move(pick));
}

void HopThanhToan::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    traBangEnter();
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void HopThanhToan::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
  p.fillPath(path, PosMau::nenHop());
  p.setPen(QPen(PosMau::vienKinh(), 1));
  p.drawPath(path);
}

void HopThanhToan::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  QMetaObject::invokeMethod(this, [this] { setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
  if (moKhachLanDau_) {
    moKhachLanDau_ = false;
    QMetaObject::invokeMethod(this, [this] { chonKhach(); }, Qt::QueuedConnection);
  }
}

namespace hop_thanh_toan {

QCoro::Task<std::optional<KetQuaTra>> hienHopThanhToan(VaoHopThanhToan vao, QWidget* context) {
  auto ketQua = std::make_shared<std::optional<KetQuaTra>>();
  auto job = mo_nhanh::hopThoai([vao = std::move(vao), ketQua](mo_nhanh::LopHop*) { return new HopThanhToan(vao, ketQua); },
                                context, true);
  const std::optional<QVariant> r = co_await job;
  if (!r) co_return std::nullopt;
  co_return *ketQua;
}

QList<std::pair<QString, QString>> locKhach(const QList<std::pair<QString, QString>>& tenVaSdt, const QString& tim) {
  const QString q = tim.trimmed().toLower();
  QList<std::pair<QString, QString>> out;
  for (const auto& [ten, sdt] : tenVaSdt) {
    if (!q.isEmpty() && !ten.toLower().contains(q) && !sdt.contains(q)) continue;
    out.append({ten, sdt});
  }
  return out;
}

QCoro::Task<std::optional<KhachNo>> chonKhachNo(std::shared_ptr<AppDb> db, QPointer<QWidget> context) {
  QList<Customer> all;
  if (db) {
    try {
      auto read = db->tatCaKhach();
      all = co_await read;
    } catch (...) {
      all.clear();
    }
  }
  if (!context) co_return std::nullopt;
  QList<Customer> rows;
  for (const Customer& c : all)
    if (!c.deletedAt) rows << c;
  auto chon = std::make_shared<std::optional<KhachNo>>();
  auto job = mo_nhanh::hopThoai(
      [rows, chon](mo_nhanh::LopHop*) -> QWidget* {
        auto* field = new QLineEdit();
        field->setObjectName(QStringLiteral("timKhach"));
        field->setPlaceholderText(QStringLiteral("⌕ ") + NgonNgu::dich(QStringLiteral("Name or phone")));
        auto* list = new QWidget();
        list->setObjectName(QStringLiteral("dsKhach"));
        auto* lc = new QVBoxLayout(list);
        lc->setContentsMargins(0, 0, 0, 0);
        lc->setSpacing(2);
        auto* area = new QScrollArea();
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(list);
        auto* content = new QWidget();
        content->setFixedSize(380 - 48, 420 - 150);
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(field);
        col->addWidget(area, 1);
        auto loc = [rows, lc, list, chon](const QString& tim) {
          bo_cuc::xoaHet(lc);
          const QString q = tim.trimmed().toLower();
          int n = 0;
          for (const Customer& c : rows) {
            const QString ten = c.name.value_or(QString());
            const QString sdt = c.mobile.value_or(QString());
            if (!q.isEmpty() && !ten.toLower().contains(q) && !sdt.contains(q)) continue;
            if (++n > 200) break;
            auto* row = new QWidget();
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(8, 4, 8, 4);
            h->addWidget(phan_tu::icon(bieu_tuong::Ma::nguoi, [] { return PosMau::chu60(); }, 18));
            auto* v = new QVBoxLayout();
            v->setSpacing(0);
            v->addWidget(phan_tu::chu(ten, 14, QFont::DemiBold, [] { return PosMau::chu(); }));
            v->addWidget(phan_tu::chu(sdt, 12, QFont::Normal, [] { return PosMau::chu60(); }));
            h->addLayout(v, 1);
            const KhachNo k{c.customerId, ten.isEmpty() ? c.customerId : ten};
            NutBam* b = phan_tu::nutBam(row, [list, chon, k] {
              *chon = k;
              mo_nhanh::dong(list, QVariant(true));
            }, 8, 0.6);
            b->setObjectName(QStringLiteral("khach_") + c.customerId);
            lc->addWidget(b);
          }
          if (n == 0) {
            Text* t = phan_tu::chu(QStringLiteral("No customer found — add the customer first"), 14, QFont::Normal, [] { return PosMau::chu60(); });
            t->setObjectName(QStringLiteral("khongKhach"));
            lc->addWidget(t);
          }
          lc->addStretch();
        };
        loc(QString());
        QObject::connect(field, &QLineEdit::textChanged, field, loc);
        QMetaObject::invokeMethod(field, [field] { field->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
        QWidget* box = phan_tu::hopThongTin(QStringLiteral("Customer for this debt"), QString());
        // The information box's message gives way to the search and the list; its button is
        // the one action, "Cancel".
        if (auto* msg = box->findChild<QWidget*>(QStringLiteral("noiDung"))) msg->hide();
        if (auto* lay = qobject_cast<QVBoxLayout*>(box->layout())) lay->insertWidget(1, content);
        if (auto* close = box->findChild<NutBam*>(QStringLiteral("Close"))) {
          if (auto* t = qobject_cast<Text*>(close->noiDung())) t->setText(QStringLiteral("Cancel"));
        }
        box->setFixedWidth(380);
        return box;
      },
      context, true);
  const std::optional<QVariant> r = co_await job;
  if (!r) co_return std::nullopt;
  co_return *chon;
}

}  // namespace hop_thanh_toan
