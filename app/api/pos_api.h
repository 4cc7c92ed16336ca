#pragma once
// One operation per back-end endpoint over ApiClient; each reads the reply envelope.
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include "api/api_client.h"

// The back end answered without success.
class PosApiException : public std::exception {
 public:
  PosApiException(QString ma, QString thongBao);
  QString ma;
  QString thongBao;
  QString toString() const;
  const char* what() const noexcept override { return what_.constData(); }

 private:
  QByteArray what_;
};

// A notifier holding a JSON map (listeners are told on every set).
class JsonNotifier : public QObject {
  Q_OBJECT
 public:
  explicit JsonNotifier(Json value, QObject* parent = nullptr) : QObject(parent), value_(std::move(value)) {}
  const Json& value() const { return value_; }
  // Told only when the value differs (every reply carries it again: an upload after each sale).
  void setValue(Json v) {
    if (v == value_) return;
    value_ = std::move(v);
    emit changed();
  }
 signals:
  void changed();

 private:
  Json value_;
};

// A new product (POST /products).
struct MonMoi {
  QString name;
  double price = 0;
  std::optional<qint64> categoryId;
  QString categoryName;
  std::optional<qint64> unitId;
  bool isService = false;
  QString printerName;
  bool isInactive = false;
  bool notForSelling = false;
  QString reqId;  // sent last as "req_id" when given: the back end answers a repeat with the first record
  bool operator==(const MonMoi&) const = default;
};

// A new customer (POST /customers).
struct KhachMoi {
  QString name;
  QString mobile, email, address, province, dob, customerCode;
  std::optional<qint64> groupId;
  QString reqId;  // sent last as "req_id" when given: the back end answers a repeat with the first record
  bool operator==(const KhachMoi&) const = default;
};

class PosApi : public QObject {
  Q_OBJECT
 signals:
  // A call got an answer that is not the back end's (loi_api's traLoiLa): the screens that show
  // the connection state ask again whether the back end is reached.
  void traLoiLa();

 public:
  using Query = QList<std::pair<QString, QString>>;
  using TienDo = std::function<void(qint64, qint64)>;

  explicit PosApi(ApiClient& client, QObject* parent = nullptr);
  ~PosApi() override;

  ApiClient& client() { return client_; }
  JsonNotifier& chuaVaoSo() { return chuaVaoSo_; }
  // This terminal's device key, sent as "device_key" with the sign-in and the store assignment so
  // that the back end numbers the terminal by it; empty: none is sent.
  std::function<QCoro::Task<QString>()> maThietBi;

  // Sign-in. Returns "data": the session, or {"chon_cua_hang": true, "stores": [...],
  // "last_franchise_id": id or null} when the account serves several stores and none was named.
  QCoro::Task<Json> dangNhap(QString username, QString password, QString maChuoi,
                             std::optional<qint64> franchiseId = std::nullopt);
  static bool laChonCuaHang(const Json& data);

  QCoro::Task<Json> me();
  QCoro::Task<Json> franchises();
  // The terminal assigned to the store; khoaThietBi: the device key to name (none: maThietBi's).
  QCoro::Task<Json> setFranchise(qint64 franchiseId, std::optional<QString> khoaThietBi = std::nullopt);

  QCoro::Task<Json> catalog(qint64 locationId, std::optional<QString> since = std::nullopt, TienDo tienDo = {},
                            std::shared_ptr<HuyYeuCau> huy = {});
  // The same request, its successful reply undecoded (a whole catalog is read in one pass by
  // its caller); failures raise as for catalog.
  QCoro::Task<TraLoiApi> catalogTho(qint64 locationId, std::optional<QString> since = std::nullopt,
                                    TienDo tienDo = {}, std::shared_ptr<HuyYeuCau> huy = {});
  QCoro::Task<Json> tuyChonDanhMuc();
  // The creates: token, the session the create began with (none: the session's of now).
  QCoro::Task<Json> taoMon(MonMoi mon, std::optional<QString> token = std::nullopt);
  // reqId, when given, is sent as "req_id" after the name.
  QCoro::Task<Json> taoNhomMon(QString name, QString reqId = {}, std::optional<QString> token = std::nullopt);
  QCoro::Task<Json> taoNhomKhach(QString name, QString reqId = {}, std::optional<QString> token = std::nullopt);
  QCoro::Task<Json> layTonKho(qint64 since);

  QCoro::Task<Json> taoKhach(KhachMoi khach, std::optional<QString> token = std::nullopt);
  QCoro::Task<std::optional<double>> noKhach(QString id);
  QCoro::Task<Json> diemKhach(QString id, double orderTotal);
  QCoro::Task<Json> doiDiem(Json body);
  QCoro::Task<> hoanDiem(QString reqId);

  QCoro::Task<Json> traThe(QString code);
  // token: the session the payment began with (none: the session's of now).
  QCoro::Task<Json> truThe(Json body, std::optional<QString> token = std::nullopt);
  QCoro::Task<> hoanThe(QString reqId, std::optional<QString> token = std::nullopt);

  // hanMs, when given, limits both the wait to connect and each wait for reply bytes.
  QCoro::Task<Json> currencies(std::optional<int> hanMs = std::nullopt);

  // The uploads: token, the session the upload began with (none: the session's of now).
  QCoro::Task<Json> pushInvoices(Json invoices, std::optional<QString> token = std::nullopt);
  QCoro::Task<Json> pushOrderLogs(Json logs, std::optional<QString> token = std::nullopt);
  QCoro::Task<Json> lastInvoiceNo(qint64 locationId, QString type);
  QCoro::Task<Json> timHoaDon(QString from, QString to, QString q);
  QCoro::Task<Json> chiTietHoaDon(QString id);
  // A refusal of the session (a 401/403 without an envelope, or one naming the session) raises
  // as ApiException with its status; the back end's own no as PosApiException.
  QCoro::Task<Json> traHang(Json body, std::optional<QString> token = std::nullopt);
  QCoro::Task<Json> timHoaDonTra(QString q);

  QCoro::Task<Json> keoBanDangMo();
  QCoro::Task<> pushTableStatus(Json tables);
  QCoro::Task<Json> pullWebOrders(qint64 locationId);
  // reqId: the take's request id, kept across its retries ("req_id"; the back end answers a
  // repeat of it with its first result). reason: the reject's reason ("Rejected on POS" without).
  QCoro::Task<> acceptWebOrder(QString id, std::optional<QString> maDon = std::nullopt,
                               std::optional<qint64> userId = std::nullopt, std::optional<QString> reqId = std::nullopt);
  QCoro::Task<> rejectWebOrder(QString id, std::optional<qint64> userId = std::nullopt,
                               std::optional<QString> reason = std::nullopt, std::optional<QString> reqId = std::nullopt);
  // token: the session the request was taken under (none: the session's of now).
  QCoro::Task<> baoBepWebOrder(QString id, QString tt, std::optional<QString> loi = std::nullopt,
                               std::optional<QString> token = std::nullopt);

  QCoro::Task<Json> dsCoc();
  QCoro::Task<Json> nhanCoc(Json body);
  // reqId, when given, is sent as "req_id": the back end answers a repeat with its first result.
  QCoro::Task<Json> dongCoc(QString id, QString action, QString staff, QString reqId = {});

  QCoro::Task<Json> printers();
  QCoro::Task<Json> baoCaoThietBi(Json report);

  QCoro::Task<Json> layCauHinhQuan();
  QCoro::Task<Json> luuCauHinhQuan(Json items);

  // hanMs, when given, limits both the wait to connect and each wait for reply bytes.
  QCoro::Task<Json> promotions(std::optional<int> hanMs = std::nullopt);
  QCoro::Task<Json> timedServices(std::optional<int> hanMs = std::nullopt);

  QCoro::Task<Json> hotelInHouse();
  // Sub-path segments below /hotel/ (each encoded on its own), e.g. {"stays", id}.
  QCoro::Task<Json> layPhong(QStringList subPath, Query query = {});
  // token: the session the write began with (none: the session's of now).
  QCoro::Task<Json> guiPhong(QStringList subPath, Json body, std::optional<QString> token = std::nullopt);
  std::optional<QString> tokenHienTai() const { return client_.tokenHienTai(); }

  QCoro::Task<Json> layThongBao();
  QCoro::Task<> daDocThongBao(QString id);

  QCoro::Task<Json> webSso(std::optional<QString> den = std::nullopt);
  QCoro::Task<QString> guiNhatKy(QByteArray goi);

  // A signal file: its text, "" for another status below 500, none on any other failure.
  QCoro::Task<std::optional<QString>> docTinHieu(QString path);
  // The signal address for a path, or none when it leaves the back end's origin.
  static std::optional<QUrl> diaChiTinHieu(const QString& path, const QUrl& goc);

  // Time-outs of the signal reader (milliseconds).
  int chuongConnectMs = 4000;
  int chuongReceiveMs = 4000;
  // Time-outs of the customer debt read.
  int noKhachTimeoutMs = 4000;

  // The envelope when "success" is true; else throws PosApiException (an envelope without
  // success), TraLoiLaException (a body that is no JSON document at all: not the back end's
  // answer) or FormatException (JSON that cannot be read).
  static Json unwrap(const TraLoiApi& reply);
  // The catalog result of a decoded reply: {"data": the data object, "server_time"}; throws
  // the reply's error or a shape error.
  static Json thucDonTu(Json env);

 private:
  // The envelope of one call (goiMot); a failure that is an answer not the back end's emits
  // traLoiLa before it is thrown on.
  QCoro::Task<Json> goi(YeuCauApi yc);
  QCoro::Task<Json> goiMot(YeuCauApi yc);
  QCoro::Task<Json> layData(QByteArray method, QString path, Query query, std::optional<Json> body,
                            std::optional<QString> token = std::nullopt);
  // The same, its data required to be an object.
  QCoro::Task<Json> layDoiTuong(QByteArray method, QString path, Query query, std::optional<Json> body,
                                std::optional<QString> token = std::nullopt);
  QCoro::Task<QString> khoaThietBi();
  void ghiChuaVaoSo(const Json& env);
  QNetworkAccessManager& chuong();

  ApiClient& client_;
  JsonNotifier chuaVaoSo_;
  QNetworkAccessManager* chuong_ = nullptr;
  QUrl gocTinHieu_;  // the base address of the client when it was made
};

// "/" followed by each segment fully percent-encoded; throws std::invalid_argument for an
// empty segment, "." or "..".
QString duongDan(std::initializer_list<QString> segments);
QString duongDan(const QStringList& segments);
