#pragma once
// The synchronisation views of the sales screen as data: the push interval of the "Sync setup"
// dialog, the rows of the status dialog ("Statistics") and the result of "Synchronize
// everything". Pure: the screen gathers the numbers, these routines turn them into rows.
#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One row of the status dialog.
struct DongTrangThai {
  QString nhan;
  QString giaTri;
  bool canhBao = false;
  bool operator==(const DongTrangThai&) const = default;
};

// One row of a result: a label and its value.
struct DongKetQua {
  QString nhan;
  QString giaTri;
  bool operator==(const DongKetQua&) const = default;
};

// What the status rows are made of.
struct SoLieuVao {
  QString phienBan = QStringLiteral("6.2.125");
  qint64 choGui = 0;       // outbox rows "PENDING"
  qint64 loiGui = 0;       // outbox rows "FAILED"
  qint64 banChuaDay = 0;   // tables whose draft push failed
  // The last finished run of the product image cache: pictures left, stopped after refusals;
  // none before the first run.
  std::optional<qint64> anhConLai;
  bool anhBiDung = false;
  std::optional<qint64> lanChuaLen;  // with a store-LAN table sync: its backlog
  qint64 banDangMo = 0;              // tables with at least one line
  qint64 soDen = 0;                  // lines of the bill backup journal
  std::optional<QString> capNhatMon;  // the setting of the last catalog download (ISO 8601)
  std::optional<QDateTime> lanDayCuoi;
};

// What "Synchronize everything" found.
struct DongBoVao {
  qint64 done = 0;
  qint64 failed = 0;
  qint64 mon = 0;
  qint64 bienThe = 0;
  qint64 khach = 0;
  qint64 soKhoaDoi = 0;      // configuration keys changed here
  qint64 hoaDonChuaLen = 0;  // unsent invoices after the upload
  QStringList banChuaDay;    // display names of the pending tables, by table number
  std::optional<qint64> lanChuaLen;  // with a store-LAN table sync: its backlog
  QString loiDay;            // the last draft-push failure, as the user reads it
  QString loiLan;            // the table sync's last error, as the user reads it
  // Up to three most frequent errors of failed invoices, with counts, explained.
  QList<QPair<qint64, QString>> lyDoHoaDon;
};

struct KetQuaDongBo {
  QString tieuDe;
  QList<DongKetQua> dong;
  bool operator==(const KetQuaDongBo&) const = default;
};

namespace so_lieu_dong_bo {

// The local setting of the push period, in seconds.
inline constexpr const char* kKhoaChuKy = "sync_interval";
// The choices of the dialog.
inline constexpr int kChon[] = {10, 20, 60, 120};
// The choice the dialog shows for the stored text: its number when it is one of the choices,
// else 20.
int chuKyHopThoai(const std::optional<QString>& stored);
// The period the push tick runs at for the stored text, set up by the screen: 20 without a
// number, else the number clamped to 10..120.
int chuKyLuu(const std::optional<QString>& stored);

// The status rows, in the dialog's order.
QList<DongTrangThai> soLieuDongBo(const SoLieuVao& vao);
// The result of "Synchronize everything".
KetQuaDongBo ketQua(const DongBoVao& vao);
// The result of a failure anywhere in it (message: the user's reading of the failure).
KetQuaDongBo ketQuaLoi(const QString& message);

}  // namespace so_lieu_dong_bo
