#pragma once
// Starts the built devserver on a free port of 127.0.0.1 with its test controls, points
// Config at it as a custom server, scripts its failures and reads what it received.
// Linked from the library vp_dev_server_test, which makes the devserver a build dependency.
#include <memory>
#include <optional>
#include <string>

#include <QFloat16>  // complete, for QCOMPARE on Json values (nlohmann probes the conversion)
#include <QList>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "api/config.h"
#include "api/pos_api.h"
#include "await_task.h"
#include "base/pref_store.h"
#include "temp_app_data.h"

class DevServerFixture {
 public:
  using Json = nlohmann::ordered_json;

  DevServerFixture() = default;
  DevServerFixture(const DevServerFixture&) = delete;
  DevServerFixture& operator=(const DevServerFixture&) = delete;
  ~DevServerFixture();

  // Returns false (and says why) when the server does not start.
  bool start();

  // The terminal's server address: this devserver as a custom server.
  void pointConfig();
  const QString& url() const { return url_; }
  int port() const { return port_; }
  qint64 pid() const { return proc_.processId(); }

  // Posts to a test control ("/__dev/..."); its reply, or a discarded value when unreadable.
  Json control(const QString& path, const Json& body = Json::object());
  // Forgets the received requests, the scripted failures and the replaced documents.
  void reset() { control("/__dev/reset"); }
  Json requests() { return control("/__dev/requests"); }
  // The last request the server received for a path (without query), or null.
  Json last(const std::string& path);
  // The requests received for a path, in order; of one method only when given.
  QList<Json> requestsTo(const std::string& path, const char* method = nullptr);
  // The bodies of the POSTs received for a path, in order.
  QList<Json> postedTo(const std::string& path);

  // Scripted answers for the requests of a path ("/api/v1/me", or a prefix ending in "*"): the
  // next `times` of them (all until cleared or reset when negative; 0 is refused). `body` is
  // sent as is when it is a string, as JSON otherwise.
  void reply(const std::string& path, int status, const Json& body = "", int times = -1);
  void hang(const std::string& path, int times = -1);
  void drop(const std::string& path, int times = -1);
  // Answered as usual after a delay.
  void slow(const std::string& path, int delayMs, int times = -1);
  // The usual headers, then only `bytes` bytes of the body, then the connection closes.
  void cut(const std::string& path, qint64 bytes, int times = -1);
  // The invoice push ("/api/v1/invoices" only) kept, neither carried out nor answered, until
  // release: the id of the fault; the pushes held (each {"fault", "uuids"}), oldest first; the
  // release of one fault's (0: all) in the order they came, answering how many went.
  int hold(int times = -1) {
    const Json r = control("/__dev/fault", {{"path", "/api/v1/invoices"}, {"mode", "hold"}, {"times", times}});
    return r.is_object() && r.contains("data") ? r["data"].value("id", 0) : 0;
  }
  Json held() {
    const Json r = control("/__dev/held");
    return r.is_object() && r.contains("data") ? r["data"] : Json::array();
  }
  qint64 release(int id = 0) {
    const Json r = control("/__dev/release", id ? Json{{"id", id}} : Json::object());
    return r.is_object() && r.contains("data") ? r["data"].value("released", qint64(-1)) : -1;
  }
  // Any other fault: the fields of "/__dev/fault" (content_type, location, delay_ms with a reply).
  void fault(const Json& f) { control("/__dev/fault", f); }
  // The faults in force, and the clearing of one by its id, of a path's, or of all (nothing
  // else is reset); the count cleared.
  Json faults() {
    const Json r = control("/__dev/faults");
    return r.is_object() && r.contains("data") ? r["data"] : Json::array();
  }
  qint64 clearFaults(const Json& which = Json::object()) {
    const Json r = control("/__dev/faults/clear", which);
    return r.is_object() && r.contains("data") ? r["data"].value("cleared", qint64(-1)) : -1;
  }

  // A web-side order put in at a store (the fields of "/__dev/web-order"); its id.
  qint64 donWeb(Json rec, qint64 locationId);
  // The devserver's record of a web-side order, or null.
  Json donWebTrenMay(qint64 id);

 private:
  TempAppData appData_;
  QTemporaryDir data_;
  QProcess proc_;
  QString url_;
  int port_ = 0;
  std::unique_ptr<PrefStore> prefs_;
  QNetworkAccessManager nam_;
};

// A terminal's back-end client of the devserver. The test sets its token (none at first); it
// counts the session ends that a 401 asks for.
struct KhachThu {
  using Json = DevServerFixture::Json;
  QString token;
  int locks = 0;
  ApiClient client;
  PosApi api;

  KhachThu() : client([this] { ++locks; }, [this] { return std::optional<QString>(token); }), api(client) {}
  // Signs in as a demo account (at a store of its choice when it serves several) and keeps its
  // token; the sign-in reply.
  Json dangNhap(const char* user = "cashier", std::optional<qint64> cuaHang = std::nullopt);
  // The demo manager at the demo hotel (store 3).
  Json vaoKhachSan() { return dangNhap("manager", 3); }
};
