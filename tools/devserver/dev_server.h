#pragma once
// The devserver's HTTP side: the back-end endpoints, signal files, the version feed and the
// demo installer it describes, and, when enabled, the test controls under "/__dev/"
// (captured requests, scripted faults, feed overrides).
#include <QAbstractHttpServer>
#include <QDateTime>
#include <QHttpServerRequest>
#include <QList>
#include <QPointer>
#include <optional>

#include "dev_store.h"

class QTcpSocket;

class DevServer : public QAbstractHttpServer {
 public:
  DevServer(DevStore& store, bool control);

  // Download paths of the demo installer: the main one and a mirror.
  static constexpr const char* kTrinhCaiPath = "/downloads/VantiroPOS-Setup.exe";
  static constexpr const char* kTrinhCaiMirror = "/downloads/mirror/VantiroPOS-Setup.exe";
  // The demo installer: a deterministic placeholder of a few hundred KiB (not a real installer).
  static QByteArray trinhCaiMau();
  // Serves the installer and, unless the seed names its own download address, makes the
  // version feed describe it (digest, size, addresses under base, e.g. "http://127.0.0.1:8787").
  void datTrinhCai(QByteArray bytes, const QString& base);

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QByteArray location;  // a redirect target
    QList<QPair<QByteArray, QByteArray>> headers;  // further headers
    bool headOnly = false;  // a HEAD answer: the headers of the body, not the body
  };
  struct Fault {
    QString path;  // exact path, or a prefix when it ends with "*"
    QString mode;  // "reply", "hang", "drop", "slow", "cut", "lose" (applied, then the connection
                   // dropped), "lost" (carried out, the headers sent and the body never), "hold"
                   // (the invoice push only: neither carried out nor answered until released)
    int status = 500;
    QByteArray body;
    QByteArray contentType = "application/json";
    QByteArray location;
    int delayMs = 0;
    qint64 bytes = 0;  // "cut": body bytes sent before the connection is closed
    int times = -1;    // the requests it still takes; negative: every one until cleared
    int id = 0;        // as "/__dev/fault" answered it, for "/__dev/faults/clear"
  };
  Json faultJson(const Fault& f) const;
  // An invoice push kept by a "hold" fault: carried out and answered by "/__dev/release".
  struct Held {
    QPointer<QTcpSocket> socket;
    Json body;
    Json who;
    int faultId = 0;
  };
  QList<Held> held_;
  // The invoice push (sales, drafts, closes) of a signed-in caller.
  Reply dayHoaDon(const Json& body, const Json& who);

  Reply route(const QHttpServerRequest& req, const QString& path, const Json& body);
  Reply api(const QHttpServerRequest& req, const QString& path, const Json& body);
  // The printers, the web-order list and the kitchen reports of web orders (dev_kitchen.cpp);
  // none: not its path.
  std::optional<Reply> apiKitchen(const QHttpServerRequest& req, const QString& path, const std::string& method,
                                  const Json& body, const Json& who);
  // The daily equipment report and its test control (dev_thiet_bi.cpp); none: not its path.
  std::optional<Reply> apiEquipment(const QString& path, const std::string& method, const Json& body, const Json& who);
  std::optional<Reply> controlEquipment(const QString& path);
  void resetEquipment();
  // The kitchen's test controls (dev_kitchen.cpp); none for another path.
  std::optional<Reply> controlKitchen(const QString& path, const Json& body);
  // The remote orders: list, accept, reject, and their test controls; the change signals
  // (dev_web_orders.cpp). none: not its path.
  std::optional<Reply> apiWebOrders(const QHttpServerRequest& req, const QString& path, const std::string& method,
                                    const Json& body, const Json& who);
  std::optional<Reply> controlWebOrders(const QString& path, const Json& body);
  void moDonWeb();
  // Moves the signal file of a kind ("orders", "menu", "config") of one location (none: all).
  void doiTinHieu(const char* loai, std::optional<qint64> loc);
  qint64 lanTinHieu_ = 0;
  // The kitchen tables; the demo printer set-up when demo is set or no set-up exists yet.
  void moBep(bool demo);
  void resetKitchen();
  Reply control(const QHttpServerRequest& req, const QString& path, const Json& body);
  // The payment's test controls (dev_payment.cpp); none for another path.
  std::optional<Reply> controlPayment(const QString& path, const Json& body);
  Reply download(const QHttpServerRequest& req) const;
  void send(QTcpSocket* socket, const Reply& r, int delayMs, qint64 cutAfter = -1);
  std::optional<Json> authed(const QHttpServerRequest& req);
  std::string luuNhap(const Json& invoice, const std::string& uuid);
  // The hotel endpoints (dev_hotel.cpp): an answer for a path below "/hotel/", else none.
  std::optional<Reply> apiHotel(const QHttpServerRequest& req, const QString& path, const std::string& method,
                                const Json& body, const Json& who);
  // The folio, check-out and company endpoints (dev_hotel_folio.cpp): an answer, else none.
  std::optional<Reply> apiHotelFolio(const QHttpServerRequest& req, const QString& path, const std::string& method,
                                     const Json& body, const Json& who);
  // The booking endpoints (dev_hotel_bookings.cpp); also adds the demo bookings' arrivals.
  std::optional<Reply> apiHotelBookings(const QHttpServerRequest& req, const QStringList& seg, const std::string& method,
                                        const Json& body);
  // The bookings document (null before the first booking request), the deposit a booking still
  // holds, the booking of a room line (null when none), and the board's check-in of a booked
  // line into a new stay: the line takes the stay, the stay the line's plan, the booking's kind,
  // group and group discount, the held deposit moves to its bill (dev_hotel_bookings.cpp).
  Json docDatPhong();
  static double cocGiu(const Json& booking);
  Json datCuaDong(const Json& lineId);
  // The booking line takes the stay checked in to a room of type loaiPhong.
  void nhanTuDat(const Json& lineId, Json& stay, const std::string& loaiPhong);
  // The folio of a stay in the hotel document (dev_hotel_folio.cpp), counted at now.
  // coPhongTrong: the free rooms carry "move_total", the bill's total if the stay moved there now.
  Json folioLuot(const Json& s, const Json& st, bool manager, const QDateTime& now, bool coPhongTrong = true);
  Json hotelState();
  void saveHotelState(const Json& s);
  void resetHotel();
  Json donMo(const Json& row);
  // The stock endpoints and their demo figures (dev_stock.cpp).
  std::optional<Reply> apiStock(const QHttpServerRequest& req, const QString& path, const std::string& method,
                                const Json& body, const Json& who);
  Reply controlStock(const Json& body);
  void moKho();
  // The prepaid cards (dev_prepaid.cpp): their endpoints, test control and demo cards.
  std::optional<Reply> apiPrepaid(const QHttpServerRequest& req, const QString& path, const std::string& method,
                                  const Json& body, const Json& who);
  std::optional<Reply> controlPrepaid(const QString& path);
  void moThe();
  void resetPrepaid();
  // The loyalty points (dev_points.cpp): their endpoints, test control and demo balances.
  std::optional<Reply> apiPoints(const QHttpServerRequest& req, const QString& path, const std::string& method, const Json& body);
  std::optional<Reply> controlPoints(const QString& path);
  void moDiem();
  void resetPoints();
  // The invoice search and detail, the return look-up and the returns (dev_invoices.cpp); none:
  // not its path.
  std::optional<Reply> apiInvoices(const QHttpServerRequest& req, const QString& path, const std::string& method,
                                   const Json& body, const Json& who);
  // Every invoice of the caller's store in one form: the uploaded sales, the demo invoices and,
  // for the hotel, its check-outs.
  Json hoaDonCua(const Json& who);
  void moTraHang();
  void resetReturns();
  // Who uploaded a sale (the detail's "staff").
  void ghiNguoiBan(const std::string& uuid, const Json& who);

  // The table deposits and the quick-add records (dev_deposits.cpp); none: not its path.
  std::optional<Reply> apiDeposits(const QString& path, const std::string& method, const Json& body, const Json& who);
  void moCoc();
  void resetDeposits();
  // The quick-add creates (customer, customer category, product category) and their request ids:
  // the first answer of a request id, none when it is new; the answer of a new one kept.
  Reply taoNhanh(const QString& path, const Json& body, const std::string& now);
  std::optional<QByteArray> lanTruoc(const QString& path, const Json& body);
  void ghiLan(const QString& path, const Json& body, const QByteArray& reply);
  // The deposits a paid sale used (its "deposit" payments) are closed as used.
  void dongCocTheoHoaDon(const Json& payload, const std::string& uuid);
  // The management web link, the log upload and the web stand-in page (dev_terminal.cpp).
  std::optional<Reply> apiTerminal(const QHttpServerRequest& req, const QString& path, const std::string& method,
                                   const Json& body, const Json& who);
  std::optional<Reply> controlTerminal(const QString& path, const Json& body);
  // The terminal number of a device of a store (dev_terminal.cpp): the one it was given before
  // there; else muon (the account's own number) while no other device holds it; else the lowest
  // number that no device of the store holds and that is not another account's own number
  // there. A device without a key is a new device each time.
  qint64 soMayCua(qint64 franchiseId, const std::string& deviceKey, std::optional<qint64> muon, const std::string& user);
  Reply trangWeb(const QString& path) const;

  DevStore& store_;
  bool control_;
  bool ssoCoUrl_ = true;    // "/web-sso" answers with "url"
  bool logTuChoi_ = false;  // "/pos-logs" refuses the upload
  int soGoiLog_ = 0;
  QList<Fault> faults_;
  int nextFaultId_ = 1;
  Json captured_ = Json::array();
  QByteArray trinhCai_;
  Json feedGoc_;  // the feed as started; /__dev/reset returns to it
  Json feed_;
  std::optional<Json> caiDat_;  // store settings set by a test control
  // The currencies reply ("/__dev/currencies") and the promotions ("/__dev/promotions") set by
  // a test control in place of the seed's, until the next reset.
  std::optional<Json> tienTe_;
  std::optional<Json> khuyenMai_;
  bool khoSan_ = false;  // the stock tables exist
  bool theSan_ = false;  // the prepaid tables exist
  bool diemSan_ = false;  // the loyalty tables exist
  // Single store settings set by a test control, over what every store is sent.
  Json caiDatThem_ = Json::object();
  bool traSan_ = false;  // the returns tables exist
  bool cocSan_ = false;  // the deposit table exists
  QDateTime batDau_ = QDateTime::currentDateTime();  // the demo invoices are dated from it
  // The demo hotel's clock: the time set by "/__dev/hotel-time", else the real one.
  std::optional<QDateTime> gioKs_;
  QDateTime gioKs() const { return gioKs_ ? *gioKs_ : QDateTime::currentDateTime(); }
};
