/*
 * Checks a table against the store's invoice settings before payment and collects a flag and a
 * message for each rule that is not met. The synchronous kiem makes the decisions; the coroutine
 * of the same name only fetches the customer row and passes it on. nutSua and dong turn the result
 * into the dialog's buttons and lines.
 */
#include "payment/luat_hoa_don.h"

#include "base/money.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "services/cai_dat_quan.h"

namespace {

bool coKhach(const BanKiemLuat& ban) { return ban.khachId && !ban.khachId->isEmpty(); }

// The phone rule applies: it is on and the table has a customer.
bool canSdt(const CaiDatQuan& caiDat, const BanKiemLuat& ban) { return caiDat.luatSdtKhach() && coKhach(ban); }

}  // namespace

QList<NutSua> KetQuaLuat::nutSua() const {
  QList<NutSua> out;
  // kiem sets at most one of these two flags: canKhach needs a table without a customer, thieuSdt
  // a table with one.
  if (canKhach || thieuSdt) out.append({ngon_ngu::tr(QStringLiteral("Choose customer")), QString::fromLatin1(luat_hoa_don::kChonKhach)});
  if (thieuLyDo) out.append({ngon_ngu::tr(QStringLiteral("Order note")), QString::fromLatin1(luat_hoa_don::kGhiChu)});
  return out;
}

QStringList KetQuaLuat::dong() const {
  QStringList out;
  for (const QString& m : loi) out << QStringLiteral("• ") + m;
  return out;
}

namespace luat_hoa_don {

QString tieuDe() { return ngon_ngu::tr(QStringLiteral("The invoice is not complete")); }

KetQuaLuat kiem(const CaiDatQuan& caiDat, const BanKiemLuat& ban, const std::optional<Customer>& khach) {
  KetQuaLuat kq;
  const double tu = caiDat.luatKhachTu();
  // The margin lets a total just under the limit through floating-point residue still count:
  // 49.99998 + 0.00005 reaches a limit of 50.
  if (!ban.ghiNo && caiDat.luatKhach() && ban.total + 0.00005 >= tu && !coKhach(ban)) {
    kq.canKhach = true;
    kq.loi << (tu > 0 ? ngon_ngu::tr(QStringLiteral("Choose a customer from the customer list (required from {0})."),
                                     {tienHien(tu)})
                      : ngon_ngu::tr(QStringLiteral("Choose a customer from the customer list.")));
  }
  if (canSdt(caiDat, ban) && (!khach || khach->mobile.value_or(QString()).trimmed().isEmpty())) {
    kq.thieuSdt = true;
    kq.loi << ngon_ngu::tr(QStringLiteral(
        "The customer has no phone number — add it on the management web (Customers), or choose another customer."));
  }
  // Order and line discounts are judged by their rounded sum, and a note of only spaces is no
  // reason.
  if (caiDat.luatLyDoGiam() && lamTron4(ban.giamCaDon + ban.giamDong) > 0 &&
      ban.note.value_or(QString()).trimmed().isEmpty()) {
    kq.thieuLyDo = true;
    kq.loi << ngon_ngu::tr(QStringLiteral("A discount was given — write the reason in the order note."));
  }
  return kq;
}

QCoro::Task<KetQuaLuat> kiem(const CaiDatQuan& caiDat, BanKiemLuat ban, std::shared_ptr<AppDb> db) {
  // The settings are read before the first wait: the caller's object may change meanwhile.
  const CaiDatQuan settings = caiDat;
  std::optional<Customer> khach;
  // canSdt also guarantees that khachId holds a value, which the dereference below relies on.
  if (canSdt(settings, ban) && db) {
    try {
      auto job = db->khachTheoId(*ban.khachId);
      khach = co_await job;
    } catch (...) {
      khach.reset();
    }
  }
  co_return kiem(settings, ban, khach);
}

}  // namespace luat_hoa_don
