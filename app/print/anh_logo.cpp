#include "print/anh_logo.h"

#include <cmath>

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/chon_tep.h"

namespace {

QHash<QString, QImage>& nho() {
  static QHash<QString, QImage> h;
  return h;
}

}  // namespace

QCoro::Task<std::optional<QString>> AnhLogo::chonTep() {
  auto job = chon_tep::chon(QStringLiteral("Logo"), QStringLiteral("Image (*.png *.jpg *.jpeg *.bmp)"));
  co_return co_await job;
}

bool AnhLogo::vuaCo(QSize size) {
  return size.width() >= 1 && size.height() >= 1 && size.width() <= kCanhToiDa && size.height() <= kCanhToiDa &&
         size.height() <= qint64(kTyLeToiDa) * size.width();
}

namespace {

// The Base64 bytes of a logo text; none when it is not Base64 (or empty).
std::optional<QByteArray> giaiBase64(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  for (const QChar c : text)
    if (c.unicode() > 0x7f) return std::nullopt;
  const auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!r || r.decoded.isEmpty()) return std::nullopt;
  return r.decoded;
}

}  // namespace

bool AnhLogo::hopLe(const QString& text) {
  if (text.isEmpty()) return true;
  if (text.size() > kDaiToiDa) return false;
  std::optional<QByteArray> bytes = giaiBase64(text);
  if (!bytes) return false;
  QBuffer in(&*bytes);
  in.open(QIODevice::ReadOnly);
  QImageReader reader(&in);
  return reader.canRead() && vuaCo(reader.size());
}

std::optional<QString> AnhLogo::maHoaTep(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray data = f.readAll();
  if (data.isEmpty()) return std::nullopt;
  for (const int rong : {240, 180, 140, 110}) {
    QByteArray src = data;
    QBuffer in(&src);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    const QSize goc = reader.size();
    if (goc.isValid() && goc.width() > 0) {
      const QSize dich(rong, std::max(1, int(std::lround(double(goc.height()) * rong / goc.width()))));
      // A logo far taller than wide (a 1 x 500 strip would be 240 x 120,000) is refused before
      // anything is decoded; the same proportions hold at every width.
      if (!vuaCo(dich)) return std::nullopt;
      reader.setScaledSize(dich);
    }
    QImage frame = reader.read();
    if (frame.isNull()) return std::nullopt;
    if (frame.width() != rong) frame = frame.scaledToWidth(rong, Qt::SmoothTransformation);
    if (!vuaCo(frame.size())) return std::nullopt;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    const bool ok = frame.save(&out, "PNG");
    frame = QImage();
    if (!ok || png.isEmpty()) return std::nullopt;
    const QString b64 = QString::fromLatin1(png.toBase64());
    if (b64.size() <= kDaiToiDa) return b64;
  }
  return std::nullopt;
}

std::optional<QImage> AnhLogo::giaiMa(const QString& text) {
  if (text.size() > kDaiToiDa) return std::nullopt;
  std::optional<QByteArray> bytes = giaiBase64(text);
  if (!bytes) return std::nullopt;
  QBuffer in(&*bytes);
  in.open(QIODevice::ReadOnly);
  QImageReader reader(&in);
  // Out of the bounds: refused on the header, never decoded (a 1 x 1,000,000 one-bit PNG is a
  // few kilobytes of text).
  if (!vuaCo(reader.size())) return std::nullopt;
  QImage img = reader.read();
  if (img.isNull() || !vuaCo(img.size())) return std::nullopt;
  return img;
}

QCoro::Task<std::optional<QString>> AnhLogo::tuTep(QString path) {
  // Awaited through a named job: its lambda captures by copy (GLOSSARY.md).
  QFuture<std::optional<QString>> job = QtConcurrent::run([path] { return maHoaTep(path); });
  const std::optional<QString> text = co_await job;
  co_return text;
}

QCoro::Task<std::optional<QImage>> AnhLogo::nap(QString text) {
  if (text.isEmpty()) co_return std::nullopt;
  if (const auto it = nho().constFind(text); it != nho().cend()) co_return *it;
  QFuture<std::optional<QImage>> job = QtConcurrent::run([text] { return giaiMa(text); });
  const std::optional<QImage> img = co_await job;
  if (!img) co_return std::nullopt;
  if (nho().size() > kNhoToiDa) nho().clear();
  nho().insert(text, *img);
  co_return img;
}

int AnhLogo::soTrongNho() { return int(nho().size()); }

void AnhLogo::xoaNho() { nho().clear(); }
