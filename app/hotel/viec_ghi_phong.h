#pragma once
// The hotel writes other than check-outs (check-ins alone and of a group, folio payments,
// discounts, charges, their voids and transfers, room moves, notes, booking actions), kept on
// disk from before their request leaves until their outcome is known and told.
//
// A write is written to the local setting "ks.ghi" of its store's file with its request id, its
// path and body, and what it is for the clerk, before it is sent; it is sent through
// ghi_phong::gui (once more under its id when the outcome is open) under the session it began
// with. Its end is written into that store's file, also after a sign-out or a store switch:
// - done or refused while the dialog or panel that sent it is there: it leaves the disk (that
//   screen tells it);
// - done or refused after that screen went: it stays with its outcome, told once by the store's
//   next sign-in (or by the store's screen shown when it ends), then leaves the disk;
// - open (no answer, or a 401/403 of its repeat: that session could not find out): it stays,
//   is sent again under its id by the store's next sign-in and told there.
// A killed run's writes are on disk, open, and settled the same way at the next start.
//
// One instance per process (chung); a write being sent is in hand (db/kho_viec), so a start's
// settling leaves it to its sender. Everything runs on the UI loop. No operation raises.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "db/kho_viec.h"
#include "hotel/ghi_phong.h"
#include "hotel/viec_phong.h"

class AppDb;
class PosApi;

class ViecGhiPhong : public QObject {
  Q_OBJECT

 public:
  static inline const QString kKhoa = QStringLiteral("ks.ghi");

  enum class Ket {
    cho,     // sent, its outcome not known yet
    xong,    // done on the back end, to be told
    tuChoi,  // refused by the back end (nothing was done), to be told
  };
  // The head (req, duong, than, luc: hotel/viec_phong.h), then what it is and how it ended.
  struct Viec : viec_phong::Dau {
    ghi_phong::MoTa moTa;  // what it is, for the clerk
    Ket ket = Ket::cho;
    QString loi;           // refused: why (English, shown through the dictionary)
  };

  struct PhuThuoc {
    std::function<std::shared_ptr<AppDb>()> db;
    std::function<PosApi*()> api;
  };
  explicit ViecGhiPhong(PhuThuoc pt, QObject* parent = nullptr);
  // The process's instance, over app::db() and app::api().
  static ViecGhiPhong& chung();
  // The one the screens keep their writes in: chung while a store database is open, else none.
  static ViecGhiPhong* cuaQuan();

  // Sends a write under its id v.req through api, under token (none: the session's of now): on
  // disk first, then ghi_phong::gui. A job of that id on disk is sent again as it is (what it is
  // kept); one found done or refused is not sent again, its outcome answered. conXem, asked once
  // the outcome is known, says whether the caller's dialog or panel is there to tell it (none:
  // nobody is). A write that cannot be written to disk is not sent: refused, nothing done.
  QCoro::Task<ghi_phong::KetQua> gui(PosApi& api, Viec v, std::optional<QString> token, std::function<bool()> conXem);
  // The store's settling: the open writes not in hand sent again under the session of now, then
  // every write not in hand, in order, to tell. The done and refused ones are in the caller's
  // hand until daBao (told: they leave the disk) or deLai (not told: they stay for the next).
  QCoro::Task<QList<Viec>> giaiQuyet();
  QCoro::Task<> daBao(QStringList reqs);
  void deLai(const QStringList& reqs);
  // Every job on disk, in order.
  QCoro::Task<QList<Viec>> tatCa();
  // Who sent a job, for the words that tell it.
  enum class Nguon {
    lanTruoc,  // a run of the program that stopped before its end
    phienTruoc,  // this run, under a session that ended since
    phienNay,  // the session in force (its answer had not come)
  };
  Nguon nguon(const QString& req, const std::optional<QString>& tokenNay) const;

  // What the job is, in the language in force ("the payment of 70,000.00 (Cash) for room 101").
  static QString moTa(const Viec& v);
  // The message box that tells jobs settled after their screen went (title, text): what was
  // saved, what was not and why, what is still not confirmed, after a line that says who sent
  // them.
  static std::pair<QString, QString> loiBao(const QList<Viec>& ds, Nguon nguon);

  // The setting's form (pure).
  static Json goi(const QList<Viec>& ds);
  static QList<Viec> doc(const Json& ds);

 signals:
  // A write ended after its screen went: its outcome is on disk for a screen of its store.
  void coKetQua();

 private:
  PhuThuoc pt_;
  KhoViec<Viec> kho_;
  // The list each job in hand came from: its end is written there, also after a store switch.
  QHash<QString, std::shared_ptr<TepViec<Viec>>> trongTay_;
  QHash<QString, std::optional<QString>> lanChayNay_;  // the jobs this run sent, with their token
};
