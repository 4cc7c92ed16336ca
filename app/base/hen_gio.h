#pragma once
// Delayed tasks that outlive the screen that asked for them (the cancellation tickets of a table,
// a search typed just before the screen closed): one one-shot delay per key, owned by the
// process-wide instance. A task must carry copies of what it needs, never its screen.
#include <functional>

#include <QHash>
#include <QObject>
#include <QString>

class QTimer;

class HenGio : public QObject {
  Q_OBJECT
 public:
  explicit HenGio(QObject* parent = nullptr);
  ~HenGio() override;

  // The application's instance; it lives until the process ends.
  static HenGio& chung();

  // Runs task once after ms; a delay already waiting under the key is replaced.
  void hen(const QString& key, int ms, std::function<void()> task);
  // Cancels the delay of a key; whether one was waiting.
  bool huy(const QString& key);
  bool dangCho(const QString& key) const;
  int soDangCho() const { return int(cho_.size()); }

 private:
  QHash<QString, QTimer*> cho_;
};
