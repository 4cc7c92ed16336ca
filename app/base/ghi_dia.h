#pragma once
// Writes to the disk that fail: the error of a file write with its system error number, whether
// it means the file cannot grow (the disk or the user's quota is full, a file-size limit), and
// the one state of the process that the write paths report to and the sales screen shows. Each
// writer (its source: the store's database, the bill backup journal, the store server's table
// file, the product pictures) is "failing" from a failed write until a later write of its own
// reaches the disk; one file may take a few bytes more into space it already holds while another
// cannot grow. The state is failing while any source is.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>

// A file write that failed; soLoi is the system error number (0 when not known).
class LoiGhiDia : public std::runtime_error {
 public:
  LoiGhiDia(const std::string& what, int soLoi);
  int soLoi;
  bool hetCho() const;
};

namespace ghi_dia {

// ENOSPC, EDQUOT and EFBIG: no room for the file to grow.
bool hetCho(int soLoi);

struct TinhTrang {
  bool hetCho = false;  // the disk is full (else another failure: a folder that cannot be written)
  QString chiTiet;      // the error's text, for the log and a message that has no better words
  bool duLieu = false;  // merged only: a source of the store's data fails (not only files beside it)
};

// Emits doi on the application's thread whenever the state starts or ends, and tuChoi after
// writes were refused (each refusal, several at once coming as one).
class Tin : public QObject {
  Q_OBJECT
 signals:
  void doi();
  void tuChoi();
};
Tin& tin();

// The sources.
inline constexpr const char* kCsdl = "csdl";
inline constexpr const char* kSoDen = "so_den";
inline constexpr const char* kKhoBan = "kho_ban";
inline constexpr const char* kAnhMon = "anh_mon";  // the product pictures
// The sources beside the store's data: a sale is still saved while they fail.
inline constexpr const char* kCaiDat = "cai_dat";          // the preferences file
inline constexpr const char* kMaThietBi = "ma_thiet_bi";   // this terminal's device key in it
inline constexpr const char* kPhien = "phien";             // the key file that keeps the sign-in
inline constexpr const char* kNhatKy = "nhat_ky";          // the log's folder

// A write of the source that did not reach the disk, or one that did (any thread).
void baoLoi(const char* nguon, bool hetCho, const QString& chiTiet);
void baoDuoc(const char* nguon);
// Failing now (hetCho when any failing source found no room; chiTiet the error of the failing
// store's data, else of the files beside it: of the last such source in the order of their
// names); none when no source is failing.
std::optional<TinhTrang> tinhTrang();
bool dangLoi(const char* nguon);
// The failing sources, in the order of their names.
QStringList nguonLoi();
// A try of the source's refused write again, which thuLai runs while the source is failing; one
// a source and owner (a second replaces the first), let go by boThuLai of that owner (of that
// source only when one is named).
void datThuLai(const char* nguon, const void* chu, std::function<void()> thu);
void boThuLai(const void* chu, const char* nguon = nullptr);
// Runs the tries of the failing sources (the sales screen's tick; on the application's thread).
void thuLai();
// When a write was last refused (ms since the epoch; 0 when none was in this run): a full disk
// takes a write now and then into room a file already holds, so a disk is said to take writes
// again only once it has refused none for a while.
qint64 lucTuChoiCuoi();
// Every source back to taking writes (for tests).
void xoaHet();

// Writes bytes as the whole of file, through a temporary file beside it and a rename, so that
// the file is the old one or the new one: the write is flushed and checked before the rename
// (Qt's QSaveFile::commit takes a flush that failed for a success, and a full disk then left an
// empty or cut file in place of the old one). Throws LoiGhiDia when any step fails; the old
// file is then as it was.
void ghiCaTep(const QString& file, QByteArrayView bytes);

}  // namespace ghi_dia
