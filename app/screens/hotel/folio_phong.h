#pragma once
// The room bill panel of one stay beside the room board, and the check-out dialogs it opens:
// the check-out of one stay or a group, the company picker and creator, the group picker. The
// data and its life are hotel/folio and hotel/folio_tra_phong; these widgets draw them.
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "hotel/folio.h"
#include "screens/kit/mo_nhanh.h"

class PosApi;
class QVBoxLayout;

class HopFolio : public QWidget {
  Q_OBJECT
 public:
  HopFolio(PosApi& api, qint64 stayId, FolioPhong::GoiLai goiLai, QWidget* parent = nullptr);
  ~HopFolio() override;
  FolioPhong& trangThai() { return *s_; }
  // Opens a dialog over the panel; none when it closed without a result.
  QCoro::Task<std::optional<QVariant>> mo(mo_nhanh::Builder builder);

 private:
  void ve();
  FolioPhong* s_;
  QVBoxLayout* l_;
};

// The dialogs' contents for mo_nhanh::hopThoai.
// Closes with the result map as JSON text (the answer data and "print"), or none.
// With a job store the check-out is kept on disk until its invoice printed.
QWidget* hopTraPhong(PosApi& api, QList<Folio> dsFolio, mo_nhanh::LopHop* lop, ViecTraPhong* viec = nullptr);
// Closes with a map {"id", "name", "tax_number", "address", "mobile"}, or none.
QWidget* hopChonCongTy(PosApi& api, mo_nhanh::LopHop* lop);
// Closes with the list of stay ids, or none.
QWidget* hopChonDoan(QList<OPhong> dsPhong, qint64 stayId, std::optional<qint64> donId);
