#pragma once
// The check-outs, kept on disk from before their request leaves until their invoice printed.
//
// A check-out (of one stay or of a group) is written to the local setting "ks.tra_phong" with
// its request id and body before it is sent; when its answer is lost, cut or late, the same
// body goes once more under the same id (the back end answers a repeat with its first result)
// before the dialog is told anything. Done, the job keeps the answer (invoice, total, change,
// company part) until the invoice printed or its print was given up (daIn); refused, it leaves
// the disk; still open, it stays, and a new check-out of the same stays goes under its id.
// giaiQuyet (run by the sales screen at every start) sends the open ones again; choIn gives the
// ones done and not printed, so a check-out cut off by a kill is told and printed at the next
// start.
//
// One instance per process (chung); a job being sent or printed is in hand (db/kho_viec), so a
// start's settling leaves it alone. Everything runs on the UI loop. No operation raises.
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "db/kho_viec.h"
#include "hotel/viec_phong.h"

class AppDb;
class PosApi;

class ViecTraPhong : public QObject {
  Q_OBJECT

 public:
  static inline const QString kKhoa = QStringLiteral("ks.tra_phong");

  // The head (req, duong, than, luc: hotel/viec_phong.h), then the stays and the answer.
  struct Viec : viec_phong::Dau {
    QList<qint64> stayIds;   // the stays checked out, in order
    QStringList phong;       // their rooms, for the clerk
    bool in = true;          // the invoice is to be printed
    bool xong = false;       // done on the back end: ketQua holds its answer
    Json ketQua;
  };
  enum class Ket {
    xong,    // done (now or by an earlier attempt): viec.ketQua holds the answer
    tuChoi,  // refused by the back end, or never sent (not written to disk): nothing was done
    chuaRo,  // still open: kept on disk, settled later
  };
  struct KetQua {
    Ket ket = Ket::chuaRo;
    Viec viec;
    std::exception_ptr loi;  // tuChoi and chuaRo: the last failure
    bool khongLuu = false;   // tuChoi: it could not be written to disk, so it was not sent
  };

  struct PhuThuoc {
    std::function<std::shared_ptr<AppDb>()> db;
    std::function<PosApi*()> api;
  };
  explicit ViecTraPhong(PhuThuoc pt, QObject* parent = nullptr);
  // The process's instance, over app::db() and app::api().
  static ViecTraPhong& chung();

  // The request id of the open check-out of exactly these stays, if one waits.
  QCoro::Task<std::optional<QString>> maCho(QList<qint64> stayIds);
  // Sends a check-out: on disk first (a job of the same id is replaced), then to the back end
  // through api under the session of the call, once more when the outcome is open. A check-out
  // done stays in the caller's hand (no start prints it) until daIn or deLai, unless conXem
  // (asked once it is done) says the caller went meanwhile: then it is out of hand for the
  // store's next screen, which coKetQua tells.
  QCoro::Task<KetQua> gui(PosApi& api, Viec v, std::function<bool()> conXem = {});
  // Sends every open check-out once more (not those in hand): the results of those now done
  // (in the caller's hand, as above) or refused, in order.
  QCoro::Task<QList<KetQua>> giaiQuyet();
  // The check-outs done whose invoice is still to print (or to tell), not in hand, in order;
  // each is in the caller's hand once given.
  QCoro::Task<QList<Viec>> choIn();
  // The invoice of a done check-out printed, or its print was given up: the job leaves the disk.
  QCoro::Task<> daIn(QString req);
  // Its print could not be tried (the screen went): it stays on disk, out of hand, for the next
  // start.
  void deLai(const QString& req);
  // Every job on disk, in order.
  QCoro::Task<QList<Viec>> tatCa();
  // The job was sent by this run of the program (not left by one that stopped).
  bool cuaLanChayNay(const QString& req) const { return lanChayNay_.contains(req); }

  // The setting's form (pure).
  static Json goi(const QList<Viec>& ds);
  static QList<Viec> doc(const Json& ds);

 signals:
  // A check-out done after its caller went: out of hand, on disk for a screen of its store.
  void coKetQua();

 private:
  // lapLai: sent again, its outcome open (the shift's gate holds back only a first send).
  QCoro::Task<KetQua> guiLai(PosApi* api, QString req, bool lapLai, std::optional<QString> token = std::nullopt,
                             std::function<bool()> conXem = {});

  PhuThuoc pt_;
  KhoViec<Viec> kho_;
  // The list each job in hand came from: its end is written there, also after a store switch.
  QHash<QString, std::shared_ptr<TepViec<Viec>>> trongTay_;
  QSet<QString> lanChayNay_;
};
