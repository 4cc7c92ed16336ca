#pragma once
// The hotel writes and their outcome. Every hotel POST carries a request id, and the back end
// answers a repeated id with its first result. A write whose answer never came (lost, cut,
// late, unreadable) may have been carried out: it is sent once more with the same id before
// anyone is told anything, so the outcome is then done, refused (the back end answered no) or
// still open, and an open one is never reported as "not saved".
//
// A dialog or panel keeps its writes' ids in a MaGhi: an identical write after an open one
// keeps that one's id; a different write first settles the open one (sent again with its id),
// so that a retry with another amount cannot record both.
//
// A write given a ViecGhiPhong is kept on disk until its outcome is known and told (see
// hotel/viec_ghi_phong.h), so that a sign-out, a store switch or a kill mid-write neither loses
// nor hides it.
//
// Everything runs on the UI loop. gui and guiGhi never raise.
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"

class PosApi;
class ViecGhiPhong;

namespace ghi_phong {

// The failure leaves the outcome open: the back end did not answer no (a transport failure,
// a time-out, a cut or unreadable answer, a gateway that lost it).
bool chuaRo(std::exception_ptr loi);

struct KetQua {
  enum class Ket {
    xong,         // done: data holds the answer
    tuChoi,       // refused by the back end (loi): nothing was done
    chuaRo,       // still open after the repeat (loi): it may have been done
    truocXong,    // the earlier open write turned out done (data: its answer); this one was not sent
    truocChuaRo,  // the earlier open write is still open; this one was not sent
  };
  Ket ket = Ket::chuaRo;
  Json data;
  std::exception_ptr loi;
  bool xong() const { return ket == Ket::xong; }
};

// Posts body (with its "req_id") to /hotel/{path}; once more, unchanged, when the outcome is
// open. Both tries go under the session's token of the first (token: that of an earlier write),
// so a repeat after a sign-out or store switch reaches the store it was made for. A repeat
// refused as a session (401, 403) leaves the outcome open: that session could not find it out.
// lapLai: the write was sent before, its outcome open (kept on disk by an earlier run): never
// held back by the shift's gate (SoCa), nor is a request id already sent in this run.
QCoro::Task<KetQua> gui(PosApi& api, QStringList path, Json body, std::optional<QString> token = std::nullopt,
                        bool lapLai = false);

// What a write is, for the clerk told of it later: an English text with {0}, {1}... and its
// values, shown through the dictionary ("the payment of {0} ({1}) for room {2}").
struct MoTa {
  QString mau;
  QStringList thamSo;
};
// Where a write is kept until its outcome is told: the list (none: not kept), what it is, and
// whether the dialog or panel that sent it is there to tell its outcome (asked once it is known).
struct Giu {
  ViecGhiPhong* viec = nullptr;
  MoTa moTa;
  std::function<bool()> conXem;
};

// The request ids of the writes of one dialog or panel.
class MaGhi {
 public:
  MaGhi();
  // The id for a write of `than` (its body without "req_id") under `khoa` (its path): the id of
  // the previous write when it is the same and its outcome is open, else a new one (the first
  // write takes the id made with the MaGhi).
  QString cho(const QString& khoa, const Json& than);
  // The outcome of the write last given an id: mo when it is still open.
  void ketQua(bool mo);
  // The outcome of the last write is open.
  bool coCho() const { return giu_; }
  const QString& khoa() const { return khoa_; }
  const Json& than() const { return than_; }
  // The last write's body as sent: "req_id" followed by its fields.
  Json thanGui() const;
  const QString& ma() const { return ma_; }
  // The session's token the last write was sent under.
  std::optional<QString> token;

 private:
  QString ma_;
  QString khoa_;
  Json than_;
  bool giu_ = false;     // the last write may have reached the server
  bool daDung_ = false;  // the first write takes the id made with the MaGhi
};

// Posts `than` to /hotel/{khoa} under an id of ma: an open earlier write of ma with another
// path or body is settled first (truocXong, truocChuaRo: this one is not sent; refused: this
// one goes on). With giu.viec, both are kept on disk as hotel/viec_ghi_phong says.
QCoro::Task<KetQua> guiGhi(PosApi& api, std::shared_ptr<MaGhi> ma, QString khoa, Json than, Giu giu = {});
// The same for a write of its own id (a dialog's, sent again under it from that dialog).
QCoro::Task<KetQua> guiGiu(PosApi& api, QString req, QStringList path, Json body, Giu giu);

// The money a hotel write moves through the front desk's drawer once done, by method: taken
// positive, given back negative. A folio payment, a check-out's payments (the cash beyond the
// balance is the change handed back), the deposit of a walk-in check-in and of a new booking,
// a deposit added to a booking; every other write moves none.
struct TienKet {
  QString cach;
  double tien = 0;
};
QList<TienKet> tienKet(const QStringList& path, const Json& body);

// The sales screen's shift, told of the hotel's money (one screen at a time sets them; empty:
// nothing is asked or told). chan: a new write that moves money is refused here, before it
// leaves (the shift is not started where the store requires one; the screen asks for it), with
// the refusal's message; it completes once the shift kept on disk is taken up. A repeat of a
// write that may have been done is never refused. daXong: a write that moves money is done
// (path, body with its "req_id").
struct SoCa {
  const void* chu = nullptr;  // who set them
  std::function<QCoro::Task<std::optional<QString>>()> chan;
  std::function<void(const QStringList& path, const Json& body)> daXong;
};
void datSoCa(SoCa s);
// Cleared, when chu set them last.
void boSoCa(const void* chu);

// The message box title of an open outcome ("Not confirmed") and its text for what was done.
QString tieuDeChuaRo();
// The text of an open outcome: the server did not answer, what to do before trying again.
QString chuChuaRo();
// The earlier write found done, so this one was not sent: its title and text (this change was
// not saved).
QString tieuDeTruocXong();
QString chuTruocXong();
// The earlier write still open, so this one was not sent: its title and text.
QString tieuDeTruocChuaRo();
QString chuTruocChuaRo();

}  // namespace ghi_phong
