#pragma once
// The figures of one session of the sales screen: the takings by method from the invoice
// summaries the checkout makes (one map per payer), the other money the drawer moved (table
// deposits taken, refunded and handed back, the refunds of returns, the hotel's payments and
// deposits), and the drawer reconciliation.
//
// The summaries are kept as their sums (TongHoaDonCa), never as a list: every amount is
// rounded with lamTron4 and added exactly as a whole number of ten-thousandths, so the sums do
// not depend on the order or the grouping of the summaries, and sums of parts added together
// are the sums of the whole.
#include <optional>
#include <string>

#include <QByteArrayView>
#include <QFuture>
#include <QList>
#include <QString>

#include "base/doc_json.h"
#include "base/money.h"

class QThreadPool;

// An exact sum of money amounts: each amount rounded with lamTron4 and counted in
// ten-thousandths (128 bits: no day's sales reach its end).
class TongTien {
 public:
  // Throws std::domain_error as lamTron4 does (an amount that is not finite or beyond 64 bits).
  void them(double x);
  void gop(const TongTien& o) { v_ += o.v_; }
  void tru(const TongTien& o) { v_ -= o.v_; }
  // The sum as money.
  double tien() const;
  // The count of ten-thousandths as decimal text, and back (none when it is not one).
  std::string ghi() const;
  static std::optional<TongTien> doc(std::string_view text);
  bool operator==(const TongTien&) const = default;

 private:
  __int128 v_ = 0;
};

// The sums of a shift's invoice summaries. The keys read of a summary: "code", "total", "method"
// ("cash", "prepaid", "room_charge", "credit", "deposit"; any other counts as transfer),
// "prepaid" (the part charged to a card), "surcharge", "reduction", "vat", and
// "deposit_change" (on the deposit's summary: the part of a deposit larger than the bill that
// was handed back in cash).
struct TongHoaDonCa {
  qint64 soDon = 0;  // one per distinct code of each sale
  qint64 soMuc = 0;  // summaries added
  TongTien doanhThu, tienMat, tinhPhong, theTraTruoc, ghiNo, truCoc, phuThu, giamGia, vat, thoiCoc;

  // One sale's summaries (one code): its amounts, and one order for each distinct code among
  // them. A summary whose amounts cannot be added (not finite, beyond 64 bits) is left out and
  // false is answered.
  bool themBan(const QList<Json>& muc);
  // The amounts of one summary, no order counted; false as above.
  bool themMuc(const Json& e);
  void gop(const TongHoaDonCa& o);
  bool operator==(const TongHoaDonCa&) const = default;

  Json ghi() const;
  static std::optional<TongHoaDonCa> doc(const Json& j);
};

// One movement of the drawer's money that is not a sale. kind: "coc" a table deposit
// (received positive; refunded, or handed back above a bill, negative), "tra_hang" the refund of
// a return (negative), "phong" a payment or deposit taken at the hotel's front desk (positive;
// a refund negative). id: what makes it once (the request id of the operation), empty for the
// movements kept by earlier builds.
struct TienCa {
  QString cach;
  double tien = 0;
  QString loai = QStringLiteral("coc");
  QString id;
};
// The movements of the previous form keep their name.
using TienCocCa = TienCa;

struct SoLieuCa {
  qint64 soDon = 0;         // distinct invoice codes
  double doanhThu = 0;      // sum of "total"
  double tienMat = 0;       // cash, and the part of a prepaid payment not charged to the card
  double tinhPhong = 0;     // charged to rooms
  double theTraTruoc = 0;   // charged to prepaid cards
  double ghiNo = 0;         // on credit
  double truCoc = 0;        // paid from deposits
  double chuyenKhoan = 0;   // what is left: transfers and every other method
  double cocTienMat = 0;    // table deposits in cash, net (with the change handed back above a bill)
  double cocChuyenKhoan = 0;
  double hoanTienMat = 0;   // refunds of returns in cash (negative)
  double hoanKhac = 0;      // refunds of returns by every other method (negative)
  double phongTienMat = 0;  // the hotel's payments and deposits in cash, net
  double phongKhac = 0;     // the same by every other method
  double phuThu = 0;
  double giamGia = 0;
  double vat = 0;

  static SoLieuCa tinh(const TongHoaDonCa& hoaDon, const QList<TienCa>& tien);
  // From the summaries themselves (one order per distinct code over all of them).
  static SoLieuCa tinh(const QList<Json>& hoaDon, const QList<TienCa>& tien);
  // The cash the drawer should hold: the float plus every cash movement of the shift (sales,
  // deposits, refunds of returns, the hotel's payments).
  double duKien(double tonDauCa) const;
  // Counted minus expected.
  double chenhLech(double tonDauCa, double dem) const { return lamTronHieu(dem, duKien(tonDauCa)); }
  // What the "Counted" field starts with: what the drawer should hold.
  double demBanDau(double tonDauCa = 0) const { return duKien(tonDauCa); }

 private:
  static double lamTronHieu(double a, double b);
};

namespace so_lieu_ca {
// A typed money field: a number, else 0.
double docSo(const QString& text);

// The largest amount a shift's money field takes (the float, the drawer count): far above any
// drawer, far below where the rounding fails.
constexpr double kTienToiDa = kTienNhapToiDa;
// A typed amount of the shift: a text that is no number ("", "abc", "nan", "inf") counts 0; a
// number beyond kTienToiDa either way (also one too large for a double, "1e400") is quaLon,
// with tien 0.
struct TienNhap {
  double tien = 0;
  bool quaLon = false;
};
TienNhap docTien(const QString& text);
// The message for an amount beyond kTienToiDa, translated.
QString loiQuaLon();

// The open shift kept on disk, so that a restart (a kill, a lock, a crash) takes it up again:
// kKhoaPhien holds {"nv", "bat_dau", "mo_ca", "tien_dau_ca"}; kKhoaHoaDon the invoice
// summaries as JSON lines, each sale appending its own as a part of its own in its transaction
// (a sale kept in the bill backup journal only appends them when the journal is queued again);
// kKhoaTong the sums of those parts up to one of them ({"nv", "bat_dau", "den": the last part
// summed, "tong"}), so that taking the shift up reads only the parts after it; kKhoaCoc the
// drawer's other movements as a JSON array of {"cach", "tien", "loai", "id"}.
inline constexpr const char* kKhoaPhien = "ca.phien";
inline constexpr const char* kKhoaHoaDon = "ca.hd";
inline constexpr const char* kKhoaTong = "ca.tong";
inline constexpr const char* kKhoaCoc = "ca.coc";

struct PhienCa {
  std::optional<qint64> nv;
  qint64 batDau = 0;  // ms since the epoch
  bool moCa = false;
  double tienDauCa = 0;
};
std::optional<PhienCa> docPhien(const std::optional<QString>& text);
QString ghiPhien(const PhienCa& ca);

// The summaries as kKhoaHoaDon stores one sale's: one JSON object a line, each line ending in "\n".
std::string dongHoaDon(const QList<Json>& entries);
// The summaries of one stored part (JSON lines; unreadable lines skipped).
QList<Json> docDong(QByteArrayView part);

// The sums of the parts of kKhoaHoaDon, added part by part on the database's worker.
struct GopCa {
  TongHoaDonCa tong;
  qint64 den = 0;        // the last part added
  qint64 soPhan = 0;     // parts added
  qint64 boQua = 0;      // summaries left out (unreadable amounts)
  void themPhan(qint64 id, QByteArrayView part);
  // The sums of other parts added (those after or before these: the sums are the same).
  void gop(const GopCa& o);
};

// The parts of kKhoaHoaDon handed one by one where they are read (the database's worker) and
// added up a few thousand at a time on two threads of low priority, so that the reader only
// copies them.
// At most kChoToiDa chunks wait at once: beyond, the hand waits for the oldest (it adds it
// itself when no pool thread took it yet), and the chunks done are added into one sum as the
// hand goes, so that what is held does not grow with the parts.
class GopCaNen {
 public:
  // The two threads that sum the chunks.
  static QThreadPool* luong();
  static constexpr int kPhanMotKhoi = 4096;
  static constexpr int kChoToiDa = 8;
  void themPhan(qint64 id, QByteArrayView part);
  // The sums of every part handed, the chunk begun included, as one value to wait for; the
  // parts handed after it start a new sum. It waits for no chunk (one more may wait then).
  QFuture<GopCa> xong();
  // The chunks handed and not yet added into the sum (at most kChoToiDa).
  qsizetype soCho() const { return khoi_.size(); }

 private:
  // The chunk begun to the pool; with doi, after the oldest when kChoToiDa wait already.
  void guiKhoi(bool doi);
  // The chunks that are done added into daGop_.
  void gopXong();
  GopCa daGop_;
  QByteArray bytes_;
  QList<qint64> id_, cuoi_;  // each part's id and where its bytes end
  QList<QFuture<GopCa>> khoi_;
};

// The sums kept for the shift phien, the last part they hold and their sums; none when the
// text holds none or holds another shift's.
struct TongDaLuu {
  qint64 den = 0;
  TongHoaDonCa tong;
};
std::optional<TongDaLuu> docTong(const std::optional<QString>& text, const PhienCa& phien);
QString ghiTong(const PhienCa& phien, const TongDaLuu& t);

// The movements as kKhoaCoc keeps them (an unreadable entry skipped), and back.
QList<TienCa> docDsTien(const std::optional<QString>& text);
QString ghiDsTien(const QList<TienCa>& ds);
// ds with m added, unless a movement of the same non-empty id is in it already (false then).
bool themTien(QList<TienCa>& ds, const TienCa& m);

// "+" before a difference of 0 or more, the minus sign before a negative one; 2 decimals.
QString chenhLech(double x);
}  // namespace so_lieu_ca
