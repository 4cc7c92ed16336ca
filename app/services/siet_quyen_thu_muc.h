#pragma once
// Restricts the data folder to the signed-on user (plus the system account and the
// administrators on Windows), once per process; undoes it when the files became unreadable.
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

class SietQuyenThuMuc {
 public:
  // At most once per process, whatever the folder; never raises. Runs off the UI thread.
  static QCoro::Task<> ap(QString folder);
  // Whether ap already ran in this process.
  static bool daChay() { return daChay_; }

  // The identifier of the signed-on user, or none.
  static std::optional<QString> sidNguoiDung();
  // Whether the first file of the folder can still be opened; no file counts as readable.
  static bool docDuoc(const QString& folder);

 private:
  static void chay(QString folder);
  static inline bool daChay_ = false;
};
