// The audit record, the store rule check, the manager approval and the message helpers of the
// sales screen. The record and the rules are built by services/nhat_ky_don and
// services/duyet_quan_ly; this file adds the dialogs.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "i18n/ngon_ngu.h"
#include "order/man_hinh_ban.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/thanh_tin.h"
#include "services/duyet_quan_ly.h"
#include "services/session.h"
#include "services/toan_cuc.h"

// Collects who, where and when for one record, as they are at the call. Without an order code or a
// session the matching fields keep their defaults, so a record can still be built. log and
// logKhongCho both call it before any wait, since the current table may change later.
nhat_ky_don::BoiCanh PosScreenState::boiCanhLog() const {
  nhat_ky_don::BoiCanh b;
  b.banHienTai = banHienTai;
  if (const DonBan* d = cac().tim(banHienTai); d && d->code) b.maDonHienTai = *d->code;
  if (const Session* s = phien()) {
    b.userId = s->userId();
    b.userName = s->nhanVien();
  }
  b.luc = QDateTime::currentDateTime();
  return b;
}

QCoro::Task<> PosScreenState::log(QString action, nhat_ky_don::ChiTiet chiTiet) {
  // Everything the record needs is taken before the first suspension.
  const Json record = nhat_ky_don::banGhi(action, chiTiet, boiCanhLog());
  const Session* s = phien();
  auto job = nhat_ky_don::ghi(app::db(), s ? s->locationId() : std::nullopt, record);
  co_await job;
}

// Builds the same record as log but hands the write to the background. The caller goes on at once
// and does not learn the outcome, so log is the one to use where a step must wait for its record.
void PosScreenState::logKhongCho(QString action, nhat_ky_don::ChiTiet chiTiet) {
  const Json record = nhat_ky_don::banGhi(action, chiTiet, boiCanhLog());
  const Session* s = phien();
  app::chayNen(nhat_ky_don::ghiKhongCho(app::db(), s ? s->locationId() : std::nullopt, record));
}

QCoro::Task<bool> PosScreenState::choPhep(bool duocPhep, QString viec) {
  const Session* s = phien();
  // Without a session the manager flag is false, so the answer then rests on duocPhep alone. When
  // the rule allows the action, no dialog opens.
  if (duyet_quan_ly::choPhep(duocPhep, s && s->laQuanLy())) co_return true;
  auto shown = info(NgonNgu::dich("Not allowed"),
                    ngon_ngu::tr("The store configuration does not allow \"{0}\" for a sales assistant.\n\nA store manager can do it, or change it on the management web, CONFIGURATION page.",
                                 {NgonNgu::dich(viec)}));
  co_await shown;
  co_return false;
}

QCoro::Task<bool> PosScreenState::hoiMatKhauDuyet(QString bamMongDoi, QString viec) {
  QPointer<PosScreenState> self(this);
  // An expected value that is blank or only spaces ends with a refusal before any password is
  // asked for.
  if (bamMongDoi.trimmed().isEmpty()) {
    auto shown = info(NgonNgu::dich("Approval password not set"),
                      NgonNgu::dich("This store requires an approval password for this action, but none has been set yet.\n\nSet it on the management web, CONFIGURATION page."));
    co_await shown;
    co_return false;
  }
  // After too many wrong passwords in a row the approval waits, and says how long.
  if (const int giay = chanDuyet_.giayConCho(); giay > 0) {
    auto shown = info(NgonNgu::dich("Manager approval"),
                      ngon_ngu::soNhieu(giay, "Too many wrong approval passwords. Wait 1 second, then try again.",
                                        "Too many wrong approval passwords. Wait {0} seconds, then try again."));
    co_await shown;
    co_return false;
  }
  // The typed text stays in this task; it is never logged or stored.
  auto typed = std::make_shared<QString>();
  // The closure and this coroutine share typed, so the text can still be read after the dialog and
  // its field have closed.
  auto ask = dialog(NgonNgu::dich("Manager approval"), [typed]() -> QWidget* {
    auto* box = new QWidget();
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    Text* label = phan_tu::chu(QStringLiteral("Approval password"), 14, QFont::DemiBold, [] { return PosMau::chu70(); });
    col->addWidget(label);
    auto* field = new QLineEdit(box);
    field->setObjectName(QStringLiteral("matKhauDuyet"));
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    field->setMinimumWidth(320);
    QObject::connect(field, &QLineEdit::textChanged, field, [typed](const QString& t) { *typed = t; });
    // Enter closes with true, which dialog() turns into the same answer as a confirmation.
    QObject::connect(field, &QLineEdit::returnPressed, field, [field] { mo_nhanh::dong(field, QVariant(true)); });
    col->addWidget(field);
    // Queued, so that the focus is set from the event loop once the box has been built and handed
    // to the dialog.
    QMetaObject::invokeMethod(field, [field] { field->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    return box;
  });
  const std::optional<bool> ok = co_await ask;
  const QString password = *typed;
  // Cleared before the checks below, so a cancelled dialog empties the shared text as well.
  typed->clear();
  if (!self || !ok || !*ok) co_return false;  // Cancel, or a tap outside: nothing is recorded
  const bool match = duyet_quan_ly::khop(password, bamMongDoi);
  // The result feeds chanDuyet_, whose giayConCho() is consulted at the start of the next
  // approval. It is a member, so wrong tries add up across separate dialogs.
  if (match) chanDuyet_.dung();
  else chanDuyet_.sai();
  nhat_ky_don::ChiTiet ct;
  // The record names the action asked for and carries no part of the typed text.
  ct.newV = viec;
  ct.meta = Json{{"ma", "change_password"}, {"viec", viec.toStdString()}};
  // The answer waits for the record; a failure to store it reaches the caller.
  auto record = log(match ? QStringLiteral("approve_ok") : QStringLiteral("approve_fail"), ct);
  co_await record;
  // Writing the record was another wait, so self is tested again before it is used.
  if (!match && self && self->hien_) self->snack(QStringLiteral("Wrong approval password"));
  co_return match;
}

// The dialog's result is dropped: the task ends when the box closes, whichever way that happens.
QCoro::Task<> PosScreenState::info(QString title, QString message) {
  auto job = mo_nhanh::hopThoai([title, message](mo_nhanh::LopHop*) { return phan_tu::hopThongTin(title, message); },
                                screen_, true);
  co_await job;
}

// Gives three outcomes: nullopt when the dialog closes without a value, otherwise true or false.
// Callers must test both levels, as hoiMatKhauDuyet does. content runs when the box is built, and
// an empty function gives a box with no content widget.
QCoro::Task<std::optional<bool>> PosScreenState::dialog(QString title, std::function<QWidget*()> content) {
  auto job = mo_nhanh::hopThoai(
      [title, content](mo_nhanh::LopHop*) { return phan_tu::hopXacNhan(title, content ? content() : nullptr); },
      screen_, true);
  const std::optional<QVariant> r = co_await job;
  if (!r) co_return std::nullopt;
  co_return r->toBool();
}

void PosScreenState::snack(const QString& text) {
  // Without a message bar the text is dropped silently.
  if (thanhTin_) thanhTin_->hien(text, chuKy_.tinNhan);
}

void PosScreenState::baoLau(const QString& text) {
  if (thanhTin_) thanhTin_->bao(text, chuKy_.tinLau);
}

// These three forward to man_hinh_ban, so the number rules live in one place.
QString PosScreenState::m(double x) { return man_hinh_ban::m(x); }
QString PosScreenState::soGon(double x) { return man_hinh_ban::soGon(x); }
double PosScreenState::soHd(const Json& v) { return man_hinh_ban::soHd(v); }
