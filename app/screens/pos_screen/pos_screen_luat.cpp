// The store's invoice rules before a checkout: the unmet rules in one dialog with their fixing
// actions (choose the customer, write the order note) and the order-note editor; the customer
// picker is the Customers tab's.
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "order/sua_don.h"
#include "order/tong_don.h"
#include "payment/luat_hoa_don.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/payment/hop_thanh_toan.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "services/session.h"
#include "services/toan_cuc.h"

// Returns true only when the rules pass at the first check. Choosing a customer or writing the
// note from the dialog still ends in false, so the caller has to start the checkout again, and
// that run checks the changed order afresh.
QCoro::Task<bool> PosScreenState::kiemLuatHoaDon(bool ghiNo) {
  // The state can be destroyed while the coroutine is suspended, so after an await self is tested
  // before a member is used again. hien_ is tested with it, so that nothing more opens once it is
  // false.
  QPointer<PosScreenState> self(this);
  // Kept in a local because banHienTai can change during the awaits; the chosen customer must go
  // to the table that was checked.
  const qint64 ban = banHienTai;
  // An empty result means the totals could not be computed; the check stops here with a message
  // instead of judging the rules on a wrong amount.
  const std::optional<TongDon> tongCo = TongDon::tinh(dauVaoTong(ban));
  if (!tongCo) {
    snack(NgonNgu::dich("The amount of this order is too large."));
    co_return false;
  }
  const TongDon& tong = *tongCo;
  BanKiemLuat vao;
  vao.ghiNo = ghiNo;
  vao.total = tong.total;
  vao.giamCaDon = tong.giamCaDon;
  vao.giamDong = tong.giamDong;
  // With no order found for the table, khachId and note stay at their defaults and the rules are
  // still checked.
  if (const DonBan* d = cac().tim(ban)) {
    vao.khachId = d->khachId;
    vao.note = d->note;
  }
  const CaiDatQuan caiDat = caiDatQuan;  // the check may outlive the screen
  auto check = luat_hoa_don::kiem(caiDat, vao, app::db());
  const KetQuaLuat kq = co_await check;
  // This comes before the test of self because it needs only the local result. A true answer
  // therefore does not promise that the screen is still there.
  if (kq.dat()) co_return true;
  if (!self || !self->hien_) co_return false;
  auto ask = mo_nhanh::hopThoai(
      [kq](mo_nhanh::LopHop*) -> QWidget* {
        auto* content = new QWidget();
        content->setFixedWidth(420);
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        QWidget* box = phan_tu::hopTron(content);
        box->setObjectName(QStringLiteral("hopLuatHoaDon"));
        col->addWidget(phan_tu::chu(luat_hoa_don::tieuDe(), 18, QFont::Bold, [] { return PosMau::chu(); }));
        for (const QString& dong : kq.dong()) {
          Text* t = phan_tu::chu(dong, 14, QFont::Normal, [] { return PosMau::chu70(); });
          t->setObjectName(QStringLiteral("luat"));
          t->setXuongDong(true);
          col->addWidget(t);
        }
        auto* nut = new QHBoxLayout();
        nut->addStretch();
        nut->addWidget(phan_tu::nutChu(QStringLiteral("Close"), false, [box] { mo_nhanh::dong(box); }));
        for (const NutSua& n : kq.nutSua()) {
          // One string serves as the dialog's answer, compared after the await, and as the
          // button's object name. It is captured by value because the click comes after the loop
          // has ended.
          const QString traLoi = n.traLoi;
          NutBam* b = phan_tu::nutChu(n.nhan, true, [box, traLoi] { mo_nhanh::dong(box, QVariant(traLoi)); });
          b->setObjectName(traLoi);
          nut->addWidget(b);
        }
        col->addLayout(nut);
        return box;
      },
      screen_, true);
  const std::optional<QVariant> r = co_await ask;
  if (!self || !self->hien_ || !r) co_return false;
  if (r->toString() == QLatin1String(luat_hoa_don::kChonKhach)) {
    auto pick = self->pickCustomer();
    const std::optional<Customer> c = co_await pick;
    if (!self || !self->hien_ || !c) co_return false;
    // The order is changed in memory first and luuBan then stores it, so the save sees the new
    // customer.
    self->capNhat([&] { self->ganKhach(ban, *c); });
    auto save = self->luuBan(ban);
    co_await save;
  } else if (r->toString() == QLatin1String(luat_hoa_don::kGhiChu)) {
    auto edit = self->editOrderNote();
    co_await edit;
  }
  co_return false;
}

// Changes only the order in memory; saving and the capNhat around the change are left to the
// caller.
void PosScreenState::ganKhach(qint64 ban, const Customer& khach) {
  DonBan& d = cac().cua(ban);
  // Another customer: the points redeemed for the one before go back first.
  if (d.khachId != khach.customerId) app::chayNen(hoanDiemBan(ban));
  const QString ten = khach.name.value_or(QString());
  // A customer with a null or empty name gets this general label; khachId still tells who it is.
  d.customer = ten.isEmpty() ? QStringLiteral("Customers") : ten;
  d.khachId = khach.customerId;
  // Without the reset, a customer with no group would keep the group of the one before.
  if (khach.groupId) d.khachNhom = *khach.groupId;
  else d.khachNhom.reset();
}

// Asks for permission, lets the user edit a copy of the note, then writes it to the order and logs
// it. A refusal, Cancel or a hidden screen leaves the order as it was.
QCoro::Task<> PosScreenState::editOrderNote() {
  QPointer<PosScreenState> self(this);
  const qint64 ban = banHienTai;
  auto allowed = choPhep(caiDatQuan.suaGhiChu(), QStringLiteral("edit the order note"));
  if (!co_await allowed || !self || !self->hien_) co_return;
  const DonBan* d = cac().tim(ban);
  // Shared between the dialog and this coroutine, so the typed text can still be read after the
  // dialog's widgets are gone.
  auto text = std::make_shared<QString>(d ? d->note.value_or(QString()) : QString());
  auto ask = mo_nhanh::hopThoai(
      [ban, text](mo_nhanh::LopHop*) -> QWidget* {
        auto* content = new QWidget();
        content->setFixedWidth(420);
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        QWidget* box = phan_tu::hopTron(content);
        box->setObjectName(QStringLiteral("hopGhiChu"));
        col->addWidget(phan_tu::chu(NgonNgu::dich(QStringLiteral("Order note")) + QStringLiteral(" · ") + NgonNgu::dich(QStringLiteral("Table ")) +
                                        QString::number(ban),
                                    18, QFont::Bold, [] { return PosMau::chu(); }));
        auto* field = new QPlainTextEdit(*text);
        field->setObjectName(QStringLiteral("ghiChu"));
        field->setAccessibleName(NgonNgu::dich(QStringLiteral("Order note")));
        field->setFixedHeight(120);
        auto ve = [field] {
          field->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:1px solid %3;border-radius:10px;padding:6px;font-size:15px;}")
                                   .arg(PosMau::css(PosMau::oNhap()), PosMau::css(PosMau::chu()), PosMau::css(PosMau::line())));
        };
        ve();
        field->setPlaceholderText(NgonNgu::dich(QStringLiteral("e.g. deliver at 18:00, VIP guest…")));
        // Copies each change out of the field, including those made by the tag buttons, since
        // setPlainText emits textChanged too.
        QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, text] { *text = field->toPlainText(); });
        // Queued so that focus is set from the event loop, after this builder has returned the
        // box. With field as the context object, the call is dropped if the field is destroyed
        // first.
        QMetaObject::invokeMethod(field, [field] { field->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
        col->addWidget(field);
        // The quick tags: a tap toggles the tag in the note.
        auto* tags = new QHBoxLayout();
        tags->setSpacing(6);
        for (const char* tag : {"Takeaway", "Dine in", "Serve together", "Rush order", "VIP guest"}) {
          // The translated tag goes into the note, while the object name below uses the English
          // text and so stays the same in every language.
          const QString t = NgonNgu::dich(QString::fromLatin1(tag));
          Text* chu = phan_tu::chu(t, 12, QFont::DemiBold, [] { return PosMau::chu70(); });
          chu->setContentsMargins(8, 4, 8, 4);
          NutBam* b = phan_tu::nutBam(chu, [field, t] { field->setPlainText(sua_don::batTag(field->toPlainText(), t)); }, 14, 0.8,
                                      [] { return PosMau::tile(); });
          b->setObjectName(QStringLiteral("tag_") + QString::fromLatin1(tag));
          tags->addWidget(b);
        }
        tags->addStretch();
        col->addLayout(tags);
        auto* nut = new QHBoxLayout();
        nut->addStretch();
        NutBam* huy = phan_tu::nutChu(QStringLiteral("Cancel"), false, [box] { mo_nhanh::dong(box); });
        huy->setObjectName(QStringLiteral("Cancel"));
        // The value only marks the dialog as confirmed; the note itself travels through text.
        NutBam* luu = phan_tu::nutChu(QStringLiteral("Save"), true, [box] { mo_nhanh::dong(box, QVariant(true)); });
        luu->setObjectName(QStringLiteral("Save"));
        nut->addWidget(huy);
        nut->addWidget(luu);
        col->addLayout(nut);
        return box;
      },
      screen_, true);
  const std::optional<QVariant> r = co_await ask;
  if (!self || !self->hien_ || !r) co_return;
  // A note of spaces only becomes empty and clears the stored one, while "  VIP guest " is kept as
  // "VIP guest".
  const QString note = text->trimmed();
  self->capNhat([&] {
    DonBan& don = self->cac().cua(ban);
    if (note.isEmpty()) don.note.reset();
    else don.note = note;
  });
  nhat_ky_don::ChiTiet ct;
  ct.ban = ban;
  ct.maDon = self->cac().cua(ban).code;
  // The trimmed note is logged, so a cleared note is recorded as an empty string.
  ct.newV = note;
  auto record = self->log(QStringLiteral("order_note"), ct);
  co_await record;
}
