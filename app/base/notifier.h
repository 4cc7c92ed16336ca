#pragma once
// An integer that tells its listeners when it changes (rebuild and palette counters).
#include <QObject>

class Notifier : public QObject {
  Q_OBJECT
 public:
  explicit Notifier(QObject* parent = nullptr) : QObject(parent) {}
  int value() const { return value_; }
  void setValue(int v) {
    if (v == value_) return;
    value_ = v;
    emit changed(value_);
  }
  void raise() { setValue(value_ + 1); }

 signals:
  void changed(int value);

 private:
  int value_ = 0;
};
