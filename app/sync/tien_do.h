#pragma once
// Progress of a first catalog download, shown by the sales screen through one global notifier.
#include <optional>

#include <QObject>
#include <QString>

enum class ChangTai { batDau, taiDanhMuc, ghiVaoMay, taiAnh, xong };

struct TienDoThucDon {
  ChangTai chang = ChangTai::batDau;
  qint64 daXong = 0;  // bytes received, rows written or pictures done
  qint64 tong = 0;    // the matching total, 0 when unknown
  bool operator==(const TienDoThucDon&) const = default;

  QString moTa() const;
  int phanTram() const;
};

// Holds a progress value or nothing (nothing shown); tells its listeners on every set.
class TienDoNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  const std::optional<TienDoThucDon>& value() const { return value_; }
  void setValue(std::optional<TienDoThucDon> v) {
    value_ = v;
    emit changed();
  }
 signals:
  void changed();

 private:
  std::optional<TienDoThucDon> value_;
};

namespace tien_do {
// The application's notifier, empty at first.
TienDoNotifier& tienDoThucDon();
// Shows the finished stage, then empties the notifier after ms unless it changed stage since.
// A later call restarts the wait.
void xongTienDo(int ms = 3000);
}  // namespace tien_do
