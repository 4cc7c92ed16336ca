#pragma once
// The server side of tablet ordering: the page, the name-and-PIN sign-in with its 12-hour
// tokens, the floor plan, menu and open tables for the page, and the send that appends a
// tablet's items to a shared table and starts its kitchen ticket on the server terminal. Lives
// as long as one run of the server role; nothing of it is written to disk.
//
// Routes under "/order" (xuLy answers them and none other):
//   GET  /order, /order/          the page (no token)
//   POST /order/login             {"ten", "pin"} -> {"token", "ten"}
//   GET  /order/data              {"soDo", "thucDon", "ban"}
//   GET  /order/tables            {"ban"}
//   GET  /order/tables/N          {"mon"}: the lines on table N
//   POST /order/tables/N/send     {"mon": [{"variationId", "qty", "note"}], "khach", "req_id"}
//   GET  /order/print/R           {"tt": "cho" | "ok" | "loi" | "mat", "loi"}
// Every route but the page and the sign-in needs a live token in "x-vp-tablet" (else 401). The
// page goes out with "X-Frame-Options: DENY" and a Content-Security-Policy (chinhSachTrang), so
// that no other page can frame it.
//
// Beyond the plain routes:
// - the stored PIN is PBKDF2-HMAC-SHA256 with a salt of its own (bamPin), compared in constant
//   time and derived off the event loop; an older plain SHA-256 value still signs in;
// - only the page at this server's own address and port is answered (the Host header), and only
//   that page signs in or sends (its Origin); other requests are refused before any PIN or budget;
// - every PIN check derives a key: one address has kDangNhapMoiPhut of them a minute, right or
//   wrong, so signing in again and again costs the terminal a bounded share of its processor;
// - wrong PINs count per address (5 in 300 s) and for the whole store (kSaiPinCaQuan in 300 s),
//   so trying PINs from many addresses does not pay; an attempt is counted before its PIN is
//   checked, so attempts at the same time hold to the budgets, and one beyond them is answered
//   429 whatever its PIN;
// - a send holds at most kMonMoiLanToiDa items and kDonViMoiLanToiDa units;
// - a send that carries "req_id" is applied once: a repeat of an accepted send (same id, same
//   table and items) answers the first result, also while the first is still running; the
//   same id with another table or other items is refused (409) and writes nothing. The lines
//   of such a send take their uids from its id (uidDong), so a repeat that comes after a
//   restart of the server or after the first result was forgotten finds them in the table
//   store (an open table, or a session closed in the last 48 hours) and is answered as
//   accepted, with a new print run for its lines, rather than adding them again;
// - table numbers from 9000 up (counter tickets) and above the floor plan's count, when it has
//   one, are refused; control characters are removed from names and notes (they would reach
//   the kitchen printer as commands);
// - a change of the PIN or ordering turned off (ketThucPhien) ends every token issued before it,
//   and a sign-in whose PIN was being checked meanwhile is checked again against the new one;
// - expired tokens, old failure lists and old send ids are pruned as they are met;
// - the menu is read for every request that needs it; the variation index of a send and the
//   menu's JSON text are made again only when the menu handed out is another list than the one
//   they were made from, the tables' summary only when the store changed.
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "net/may_chu_http.h"

class KhoBan;

struct TuyChonTablet {
  Clock clock;
  // n secure random bytes; none: QRandomGenerator::system().
  std::function<QByteArray(int)> ngauNhien;
};

class GoiMonTablet : public QObject, public std::enable_shared_from_this<GoiMonTablet> {
  Q_OBJECT

 public:
  // The kitchen ticket of the given lines; none (no task): no sales screen is attached. The
  // task's result is none when the ticket printed, else why it did not.
  using InBep = std::function<std::optional<QCoro::Task<std::optional<QString>>>(qint64, QStringList, QString)>;
  using LayPin = std::function<QCoro::Task<std::optional<QString>>()>;
  using LaySoDo = std::function<Json()>;
  using LayThucDon = std::function<QCoro::Task<QList<Json>>()>;

  // Made with std::make_shared (a request keeps the object alive while it runs).
  GoiMonTablet(InBep inBep, std::shared_ptr<KhoBan> khoBan, LayPin layPin, LaySoDo laySoDo, LayThucDon layThucDon,
               TuyChonTablet tuyChon = {});
  ~GoiMonTablet() override;

  // The answer to a tablet route, or none when the path is neither "/order" nor under "/order/".
  QCoro::Task<std::optional<TraLoiHttp>> xuLy(YeuCauHttp yc);
  // The stored PIN changed (or ordering was turned off): every token issued so far ends, and a
  // sign-in still being checked reads the PIN again.
  void ketThucPhien();

  static constexpr qint64 kPhienMs = 43'200'000;
  static constexpr qint64 kSaiPinMs = 300'000;
  static constexpr int kSaiPinMoiMay = 5;
  static constexpr int kSaiPinCaQuan = 20;
  // PIN checks (right or wrong) of one address in kDangNhapMs; one more is answered 429.
  static constexpr int kDangNhapMoiPhut = 10;
  static constexpr qint64 kDangNhapMs = 60'000;
  static constexpr qint64 kGiuLuotMs = 3'600'000;
  static constexpr int kTenToiDa = 30;
  static constexpr int kGhiChuToiDa = 120;
  static constexpr qint64 kBanQuay = 9000;
  static constexpr int kMonMoiLanToiDa = 100;     // items of one send
  static constexpr qint64 kDonViMoiLanToiDa = 999;  // units of one send

 signals:
  // A send with this id finished (accepted or not).
  void guiXong(QString id);

 private:
  struct Phien {
    qint64 het = 0;
    QString ten;
  };
  struct KetQuaIn {
    std::optional<QString> loi;
    qint64 luc = 0;
    QString tt;
  };
  struct DaGui {
    QByteArray dau;
    Json traLoi;
    qint64 luc = 0;
  };

  qint64 bayGio() const { return dong_ho::bayGio(tc_.clock); }
  QString ngauNhien(int n) const;
  QCoro::Task<TraLoiHttp> dangNhap(Json than, QString diaChi);
  QCoro::Task<TraLoiHttp> duLieu();
  // id: the send's id, which the new lines' uids are made from; none: random uids.
  QCoro::Task<TraLoiHttp> goi(qint64 soBan, Json than, QString ten, std::optional<QString> id = {});
  QCoro::Task<TraLoiHttp> goiMotLan(qint64 soBan, Json than, QString ten);
  QCoro::Task<QList<Json>> thucDon();
  Json tomTatBan() const;
  // The tables' summary as JSON text, made again only when the store changed since.
  const QByteArray& vanBanBan();
  std::optional<QString> kiemSoBan(const QByteArray& doan) const;
  // The print runs of every run of the service in this process: a run begun before the store
  // server started again (a cashier change at the counter) is still answered by the next one.
  static QHash<QString, KetQuaIn>& cacLuotIn();
  static void datKetQuaIn(const QString& luot, std::optional<QString> loi);
  // A new print run for the lines, and their kitchen ticket started: the run's id.
  QString batDauIn(qint64 soBan, const QStringList& uids, const QString& ten);

  InBep inBep_;
  std::shared_ptr<KhoBan> kho_;
  LayPin layPin_;
  LaySoDo laySoDo_;
  LayThucDon layThucDon_;
  TuyChonTablet tc_;

  QHash<QString, Phien> phien_;
  quint64 theHePin_ = 0;  // rises with each ketThucPhien
  QHash<QString, QList<qint64>> saiPin_;
  QList<qint64> saiPinCaQuan_;
  QHash<QString, QList<qint64>> dangNhapLuc_;  // address -> times of its PIN checks this minute
  QHash<QString, DaGui> daGui_;
  QHash<QString, QByteArray> dangGui_;  // send id -> digest of the send still running
  // The menu items by variation id, of the menu held beside them (its items stay where they
  // are while it is held; a menu changed since is another list).
  QList<Json> menuChiMuc_;
  QHash<QString, const Json*> chiMuc_;
  const QHash<QString, const Json*>& chiMucCua(const QList<Json>& menu);
  // The summary's text and the store it was made from (its id and version).
  QString banMaKho_;
  qint64 banPhienBan_ = -1;
  QByteArray banVanBan_;
  // The menu's JSON text and the list it was made from (held, so that it stays that list).
  QList<Json> menuVanBanCua_;
  QByteArray menuVanBan_;
};

namespace goi_mon_tablet {

inline constexpr int kLapPin = 100'000;

// The stored form of a PIN: "pbkdf2-sha256$" + iterations + "$" + salt hex + "$" + key hex,
// with 16 fresh random bytes of salt and a 32-byte key.
QString bamPin(const QString& pin, int lap = kLapPin);
// Whether the PIN matches the stored form (also the older 64-hex SHA-256 form); constant time
// in the key's bytes. An empty or unreadable stored form matches nothing.
bool khopPin(const QString& pin, const QString& luu);
// The same two, run on a worker thread.
QCoro::Task<QString> bamPinNen(QString pin, int lap = kLapPin);
QCoro::Task<bool> khopPinNen(QString pin, QString luu);
// The page, one HTML document with its style and script inline.
const QByteArray& trang();
// The uid of the i-th line of the send with that id: 32 hex characters.
QString uidDong(const QString& id, int i);
// The Content-Security-Policy the page is served with: its inline script and style by their
// hashes, requests to its own origin, no framing.
const QByteArray& chinhSachTrang();

}  // namespace goi_mon_tablet
