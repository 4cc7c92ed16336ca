// Placeholder until the log lands: writes nothing.
#include "services/nhat_ky_app.h"

// The co_return makes this a coroutine, so a caller can await it and gets a finished task.
QCoro::Task<> NhatKy::moi() { co_return; }
void NhatKy::i(const QString&, const QString&) {}
void NhatKy::w(const QString&, const QString&) {}
void NhatKy::e(const QString&, const QString&, const QString&) {}
void NhatKy::http(const QString&, const QString&, std::optional<int>, qint64, const QString&) {}
QString NhatKy::che(const QString& message) { return message; }
void NhatKy::xa() {}
// Yields nullopt, so a caller must handle the absence of bytes.
QCoro::Task<std::optional<QByteArray>> NhatKy::dongGoi() { co_return std::nullopt; }
