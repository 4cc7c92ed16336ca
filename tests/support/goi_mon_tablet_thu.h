#pragma once
// The tablet service on a real store server (loopback, free port) over a table store in a
// temporary folder, with a scripted sales screen: its floor plan, its menu (which can be held
// back) and its kitchen prints, each left waiting until the test answers it. khoiDongLai()
// starts the tablet service again over the same table store, as a new run of the server role
// does.
#include <functional>
#include <memory>
#include <optional>

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QTemporaryDir>
#include <QCoro/QCoroFuture>

#include "await_task.h"
#include "http_tho.h"
#include "lan/goi_mon_tablet.h"
#include "lan/kho_ban.h"
#include "lan/ky_lan.h"
#include "lan/may_chu_quan.h"

struct TabletThu {
  struct LanIn {
    qint64 ban = 0;
    QStringList uids;
    QString ten;
    std::shared_ptr<QPromise<std::optional<QString>>> hua;
    void xong(std::optional<QString> loi = {}) {
      hua->addResult(std::move(loi));
      hua->finish();
    }
  };

  QTemporaryDir dir;
  qint64 now = 1'780'000'000'000;
  std::optional<QString> pin;  // the stored form
  Json soDo = Json{{"soBan", 20}, {"khu", Json::array({Json{{"ten", "Garden"}, {"ban", {3, 5, 7}}}})}};
  QList<Json> menu;
  bool coManHinh = true;       // a sales screen is attached
  std::optional<QString> nemLoi;  // inBep throws this text
  // While set, the menu waits for it; the PIN reader likewise for giuPin.
  std::shared_ptr<QPromise<int>> giuMenu;
  std::shared_ptr<QPromise<int>> giuPin;
  // Sends still to be carried out whose answer is then lost: a 502 without a body goes back.
  int matTraLoi = 0;
  QList<LanIn> daIn;
  QHash<QByteArray, int> dem;   // requests by method and path
  QList<QByteArray> thanGui;    // bodies of the sends
  int soRandom = 0;
  std::shared_ptr<KhoBan> kho;
  std::unique_ptr<MayChuQuan> mc;
  std::shared_ptr<GoiMonTablet> tb;

  int docMenu = 0;  // menu reads
  int docPin = 0;   // reads of the stored PIN: sign-ins that reached the PIN check
  // What the service's callbacks reach this fixture through: emptied when the fixture goes, so
  // a send of this test still running then (the service outlives the fixture in its coroutines)
  // never writes into the next test's fixture at the same address.
  std::shared_ptr<TabletThu*> song = std::make_shared<TabletThu*>(this);
  // The service the server hands requests to.
  std::shared_ptr<std::shared_ptr<GoiMonTablet>> dangPhucVu_ = std::make_shared<std::shared_ptr<GoiMonTablet>>();
  std::function<void()> moiTablet_;

  explicit TabletThu(bool nghe = true) {
    menu = {Json{{"ten", "Drinks"},
                 {"mon", Json::array({Json{{"productId", 1}, {"variationId", 11}, {"name", "Iced coffee"}, {"price", 25000.0},
                                           {"category", "Drinks"}, {"tags", {"less ice", "no sugar"}}},
                                      Json{{"productId", 2}, {"variationId", 12}, {"name", "Green tea"}, {"price", 18000.0},
                                           {"category", "Drinks"}, {"tags", Json::array()}}})}},
            Json{{"ten", "Food"},
                 {"mon", Json::array({Json{{"productId", 3}, {"variationId", 31}, {"name", "Fried rice"}, {"price", 45000.0},
                                           {"category", "Food"}, {"tags", {"spicy"}}},
                                      Json{{"productId", 2}, {"variationId", 12}, {"name", "Green tea"}, {"price", 18000.0},
                                           {"category", "Drinks"}, {"tags", Json::array()}}})}}};
    const Clock clock = [song = song] { return *song ? (*song)->now : qint64(0); };
    kho = std::make_shared<KhoBan>(std::make_shared<LuuKhoTep>(dir.path() + "/kho.json"), 4, clock);
    awaitTask(kho->nap());
    GoiMonTablet::InBep inBep = [song = song](qint64 ban, QStringList uids,
                                              QString ten) -> std::optional<QCoro::Task<std::optional<QString>>> {
      TabletThu* self = *song;
      if (!self) return std::nullopt;
      if (self->nemLoi) throw std::runtime_error(self->nemLoi->toStdString());
      if (!self->coManHinh) return std::nullopt;
      LanIn l{ban, uids, ten, std::make_shared<QPromise<std::optional<QString>>>()};
      l.hua->start();
      self->daIn.append(l);
      return [](QFuture<std::optional<QString>> f) -> QCoro::Task<std::optional<QString>> {
        QFuture<void> xong(f);
        co_await xong;
        if (f.resultCount() == 0) co_return QStringLiteral("the test ended");
        co_return f.result();
      }(l.hua->future());
    };
    GoiMonTablet::LayPin layPin = [song = song]() {
      TabletThu* self = *song;
      if (self) ++self->docPin;
      return [](std::optional<QString> p, std::shared_ptr<QPromise<int>> giu) -> QCoro::Task<std::optional<QString>> {
        if (giu) {
          QFuture<void> f(giu->future());
          co_await f;
        }
        co_return p;
      }(self ? self->pin : std::nullopt, self ? self->giuPin : nullptr);
    };
    GoiMonTablet::LaySoDo laySoDo = [song = song] { return *song ? (*song)->soDo : Json::object(); };
    GoiMonTablet::LayThucDon layThucDon = [song = song]() {
      TabletThu* self = *song;
      if (self) ++self->docMenu;
      return [](QList<Json> m, std::shared_ptr<QPromise<int>> giu) -> QCoro::Task<QList<Json>> {
        if (giu) {
          QFuture<void> f(giu->future());
          co_await f;
        }
        co_return m;
      }(self ? self->menu : QList<Json>(), self ? self->giuMenu : nullptr);
    };
    TuyChonTablet tc;
    tc.clock = clock;
    moiTablet_ = [=, this] {
      tb = std::make_shared<GoiMonTablet>(inBep, kho, layPin, laySoDo, layThucDon, tc);
      *dangPhucVu_ = tb;
    };
    moiTablet_();
    if (!nghe) return;
    TuyChonMayChuQuan t;
    t.diaChi = QHostAddress::LocalHost;
    t.cong = 0;
    t.clock = clock;
    mc = std::make_unique<MayChuQuan>(kho, QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"),
                                      [] { return std::optional<QString>(); }, 7, t);
    mc->xuLyTablet = [song = song, dangPhucVu = dangPhucVu_](YeuCauHttp yc) -> QCoro::Task<std::optional<TraLoiHttp>> {
      const std::shared_ptr<GoiMonTablet> tablet = *dangPhucVu;
      const bool gui = yc.path.endsWith("/send");
      if (TabletThu* self = *song) {
        ++self->dem[yc.method + ' ' + yc.path];
        if (gui) self->thanGui.append(yc.body);
      }
      auto job = tablet->xuLy(std::move(yc));
      std::optional<TraLoiHttp> r = co_await job;
      TabletThu* self = *song;
      if (gui && self && self->matTraLoi > 0) {
        --self->matTraLoi;
        TraLoiHttp mat;
        mat.status = 502;
        co_return mat;
      }
      co_return r;
    };
    awaitTask(mc->batDau());
  }
  ~TabletThu() {
    *song = nullptr;
    if (mc) awaitTask(mc->dung());
    for (LanIn& l : daIn)
      if (!l.hua->future().isFinished()) l.hua->finish();
  }
  quint16 port() const { return mc->congDangNghe(); }
  // The Host header of the server's own address, as its page sends it.
  QByteArray host() const { return "127.0.0.1:" + QByteArray::number(port()); }
  // A new tablet service over the same table store: tokens and send results of the one before
  // are gone (its print runs are kept in the process).
  void khoiDongLai() { moiTablet_(); }

  struct Tra {
    int status = 0;
    Json json;
    QByteArray body;
    QByteArray head;
    QByteArray header(const QByteArray& name) const { return TraLoiTho{status, head, body}.header(name); }
  };
  Tra gui(const QByteArray& method, const QByteArray& path, const QByteArray& body = {}, const QByteArray& token = {},
          QHostAddress from = {}) {
    QByteArray req = method + ' ' + path + " HTTP/1.1\r\nHost: " + host() + "\r\nContent-Type: application/json\r\n";
    if (!token.isNull()) req += "x-vp-tablet: " + token + "\r\n";
    req += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return guiRaw(req, from);
  }
  // A request written whole by the caller.
  Tra guiRaw(const QByteArray& req, QHostAddress from = {}) {
    const TraLoiTho r = guiTho(port(), req, 5000, from);
    Tra t{r.status, Json(), r.body, r.head};
    if (auto j = doc_json::phanTich(QByteArrayView(r.body))) t.json = *j;
    return t;
  }
  QByteArray dangNhap(const QString& ten = QStringLiteral("Lan"), const QString& p = QStringLiteral("1234")) {
    const Tra r = gui("POST", "/order/login", QByteArray::fromStdString(Json{{"ten", ten.toStdString()}, {"pin", p.toStdString()}}.dump()));
    if (r.status != 200) return {};
    return QByteArray::fromStdString(r.json["token"].get<std::string>());
  }
};
