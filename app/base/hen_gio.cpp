/*
 * Runs keyed one-shot tasks after a delay on Qt's event loop. cho_ holds the waiting timer of each
 * key; hen replaces it and huy drops it.
 */
#include "base/hen_gio.h"

#include <QTimer>

#include "base/nhat_ky_app.h"

HenGio::HenGio(QObject* parent) : QObject(parent) {}

HenGio::~HenGio() = default;

HenGio& HenGio::chung() {
  static HenGio* shared = new HenGio();
  return *shared;
}

void HenGio::hen(const QString& key, int ms, std::function<void()> task) {
  huy(key);
  auto* t = new QTimer(this);
  t->setSingleShot(true);
  cho_.insert(key, t);
  connect(t, &QTimer::timeout, this, [this, key, t, task = std::move(task)] {
    // Removed before the task runs, so the task may call hen with its own key.
    if (cho_.value(key) == t) cho_.remove(key);
    // Deferred, as the timer is still emitting.
    t->deleteLater();
    // Exceptions must not escape into Qt's event loop.
    try {
      if (task) task();
    } catch (const std::exception& e) {
      NhatKy::e(QStringLiteral("hen_gio"), key + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    } catch (...) {
      NhatKy::e(QStringLiteral("hen_gio"), key + QStringLiteral(": unknown error"));
    }
  });
  t->start(std::max(0, ms));
}

bool HenGio::huy(const QString& key) {
  QTimer* t = cho_.take(key);
  if (!t) return false;
  t->stop();
  t->deleteLater();
  return true;
}

bool HenGio::dangCho(const QString& key) const { return cho_.contains(key); }
