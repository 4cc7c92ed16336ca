#pragma once
// Head-office notices without a screen: reading them, what one notices dialog shows and gives
// back as read, opening their links, and the check that fetches, shows and reports, with the
// two back-end calls and the dialog injected.
#include <functional>
#include <optional>

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include "base/doc_json.h"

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
  static ThongBao tuMap(const Json& object);
  QString nhanMucDo() const;
  QColor mau() const;
};

namespace thong_bao_hq {

// The notices of a reply's data; throws std::invalid_argument when it is not a list of
// objects with numeric ids.
QList<ThongBao> docDs(const Json& data);

using MoFn = std::function<void(const QUrl&)>;

// An http or https address with a host: the only addresses a notice opens or loads.
bool laDiaChiWeb(const QUrl& url);
// Opens a web address when it reads as an http or https address; true when it did.
// By default the address goes to the default browser.
bool moLink(const QString& address, const MoFn& mo = {});

// What one notices dialog shows and gives back: the notices, which of them are acknowledged,
// whether "Close" may close it.
class DotThongBao {
 public:
  explicit DotThongBao(QList<ThongBao> notices);

  const QList<ThongBao>& ds() const { return ds_; }
  // Notices that must be acknowledged and are not yet.
  int conLai() const;
  // "Close" is enabled only when none is left to acknowledge.
  bool dongDuoc() const { return conLai() == 0; }
  bool daXacNhan(qint64 id) const { return daXacNhan_.contains(id); }
  // "I have read this"; a second time changes nothing.
  void xacNhan(qint64 id);
  // "Close": every notice counts as read. The ids in the order they were marked: the
  // acknowledged ones in the order of acknowledgement, then the rest in list order.
  QList<qint64> dong();

 private:
  QList<ThongBao> ds_;
  QList<qint64> daXacNhan_;
};

// Fetch, show and report: no further fetch starts from the moment one starts until the last
// report has been sent.
class KiemThongBao : public QObject {
  Q_OBJECT
 public:
  using LayFn = std::function<QCoro::Task<Json>()>;
  using DocFn = std::function<QCoro::Task<>(qint64)>;
  // Shows the notices; the ids to report as read (empty when nothing was shown).
  using HienFn = std::function<QCoro::Task<QList<qint64>>(QList<ThongBao>)>;

  KiemThongBao(LayFn lay, DocFn daDoc, QObject* parent = nullptr);
  bool dangChay() const { return running_; }
  // One check: a fetch that finds notices shows them with hien and reports each id it gives
  // back, one request per notice. Failures are ignored. Gives the ids reported.
  QCoro::Task<QList<qint64>> kiem(HienFn hien);

 private:
  LayFn lay_;
  DocFn daDoc_;
  bool running_ = false;
};

}  // namespace thong_bao_hq
