#pragma once
// Head-office notices: reading them, the notices dialog, opening their links.
#include <functional>
#include <optional>

#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>

class QWidget;

struct ThongBao {
  qint64 id = 0;
  QString title;
  QString body;
  QString level = QStringLiteral("info");
  bool mustConfirm = false;
  std::optional<QString> image;
  std::optional<QString> buttonText;
  std::optional<QString> buttonUrl;
  bool fromSystem = false;

  // Throws std::invalid_argument when "id" is not a number.
  static ThongBao tuMap(const nlohmann::ordered_json& object);
  QString nhanMucDo() const;
  QColor mau() const;
};

namespace thong_bao {

// The notices of a reply's data; throws std::invalid_argument when it is not a list of
// objects with numeric ids.
QList<ThongBao> docDs(const nlohmann::ordered_json& data);

using MoFn = std::function<void(const QUrl&)>;
using TaiAnhFn = std::function<QCoro::Task<QImage>(QUrl)>;

// Opens a web address when it reads as an http or https address; true when it did.
// By default the address goes to the default browser.
bool moLink(const QString& address, const MoFn& mo = {});

struct TuyChon {
  MoFn mo;         // opens a link; by default moLink's browser
  TaiAnhFn taiAnh;  // loads a picture; by default over HTTP
};

// Shows the notices in one dialog that only "Close" ends; gives the ids to report as read:
// the acknowledged ones in the order of acknowledgement, then the rest in list order.
QCoro::Task<QList<qint64>> hienThongBao(QWidget* context, QList<ThongBao> notices, TuyChon tuyChon = {});

// Fetch, show and report, with the two back-end calls injected: no further fetch starts
// from the moment the dialog opens until the last report has been sent.
class KiemThongBao : public QObject {
  Q_OBJECT
 public:
  using LayFn = std::function<QCoro::Task<nlohmann::ordered_json>()>;
  using DocFn = std::function<QCoro::Task<>(qint64)>;

  KiemThongBao(LayFn lay, DocFn daDoc, QObject* parent = nullptr);
  bool dangChay() const { return running_; }
  // One check; failures are ignored. Gives the ids reported.
  QCoro::Task<QList<qint64>> kiem(QWidget* context, TuyChon tuyChon = {});

 private:
  LayFn lay_;
  DocFn daDoc_;
  bool running_ = false;
};

}  // namespace thong_bao
