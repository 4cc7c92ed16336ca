#pragma once
// The customer display: a page on the loopback interface that shows the guest the order being
// rung up, opened in a browser without address bar, full screen on the second monitor.
//
// The server answers "/" with the page and "/s" with the snapshot of the content provider (the
// sales screen's), every answer with "Cache-Control: no-store"; the page asks again 500 ms after
// each answer. Everything runs on the UI loop; the browser is a process of its own that is not
// waited for. One instance (chung) serves the program; tests make their own.
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "net/may_chu_http.h"

class AppDb;
class QProcess;

class ManHinhKhach : public QObject {
 public:
  // The snapshot of the moment, or none; it may throw.
  using LayAnh = std::function<std::optional<Json>()>;
  // One monitor: an identifier and the top-left corner of its visible area (none: not known).
  struct ManHinhMay {
    QString id;
    std::optional<QPointF> viTri;
  };
  struct DsManHinh {
    std::optional<ManHinhMay> chinh;
    QList<ManHinhMay> tatCa;
  };

  static constexpr const char* kTieuDe = "Vantiro customer display";

  static ManHinhKhach& chung();
  explicit ManHinhKhach(QObject* parent = nullptr);
  ~ManHinhKhach() override;

  LayAnh layAnh;
  const void* chuAnh = nullptr;  // who installed layAnh (a screen clears only its own)
  // The monitors (none: the query failed); by default those of the window system.
  std::function<std::optional<DsManHinh>()> hoiManHinh;
  // The browser with an application mode; by default the platform's.
  std::function<std::optional<QString>()> timUngDung;
  // A browser that ends within this time after its start did not open the page.
  int choSongMs = 1500;

  // Starts the server when it is not running and opens the page window: true when it fills a
  // second monitor, false when it opened as an ordinary window. Throws std::runtime_error when
  // the server cannot listen or the browser cannot be started or ends within choSongMs (its
  // message in English, for NgonNgu::dich).
  QCoro::Task<bool> bat();
  // Closes the page window and stops the server (open connections dropped); never fails.
  QCoro::Task<> tat();
  // The server is running (the display is on).
  bool dangBat() const { return mayChu_ != nullptr; }
  quint16 cong() const;
  // The local setting "second_screen" is "1".
  static QCoro::Task<bool> daBat(std::shared_ptr<AppDb> db);
  static std::optional<QString> timTrinhDuyet();

  // Where the window goes: 40 points inside the first monitor that is not the primary one and
  // lies elsewhere; none without such a monitor.
  static std::optional<QPoint> viTriPhu(const std::optional<DsManHinh>& ds);
  // The browser's arguments for the page.
  static QStringList thamSo(const QString& diaChi, const QString& hoSo, std::optional<QPoint> viTri);
  // One answer of the server.
  TraLoiHttp traLoi(const YeuCauHttp& yc) const;
  static const QByteArray& trang();

 private:
  QCoro::Task<bool> moCuaSo(QString diaChi);
  QCoro::Task<> dongCuaSo();

  MayChuHttp* mayChu_ = nullptr;
  QPointer<QProcess> trinhDuyet_;  // the browser started for the page, while it runs
};
