#include "print/anh_logo.h"

#include <cmath>

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>

#include "i18n/ngon_ngu.h"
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

// The PNG bytes that a logo text of kDaiToiDa characters holds.
constexpr int kByteToiDa = AnhLogo::kDaiToiDa / 4 * 3;
constexpr int kRongNhoNhat = 110;  // the last width tuTep tries

// Why an image gives no logo; translated only on the caller's thread (chuLyDo).
enum class LyDo { khongDoc, canh, tyLe, byte, khongVua };

QString chuLyDo(LyDo lyDo) {
  switch (lyDo) {
    case LyDo::canh: return ngon_ngu::tr("A logo is at most {0} pixels on each side.", {AnhLogo::kCanhToiDa});
    case LyDo::tyLe: return ngon_ngu::tr("A logo is at most {0} times as tall as it is wide.", {AnhLogo::kTyLeToiDa});
    case LyDo::byte: return ngon_ngu::tr("A logo is at most {0} bytes.", {kByteToiDa});
    case LyDo::khongVua:
      return ngon_ngu::tr("This image does not fit in a logo's {0} bytes, even {1} pixels wide.", {kByteToiDa, kRongNhoNhat});
    case LyDo::khongDoc: break;
  }
  return NgonNgu::dich(QStringLiteral("This image cannot be read."));
}

// The bound an image of that size passes; none within them.
std::optional<LyDo> lyDoCo(QSize size) {
  if (size.width() < 1 || size.height() < 1) return LyDo::khongDoc;
  // The proportion first: a file is scaled to a logo's width, so only a proportion past it can
  // make it too tall.
  if (size.height() > qint64(AnhLogo::kTyLeToiDa) * size.width()) return LyDo::tyLe;
  if (size.width() > AnhLogo::kCanhToiDa || size.height() > AnhLogo::kCanhToiDa) return LyDo::canh;
  return std::nullopt;
}

// The Base64 bytes of a logo text; none when it is not Base64 (or empty).
std::optional<QByteArray> giaiBase64(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  for (const QChar c : text)
    if (c.unicode() > 0x7f) return std::nullopt;
  const auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!r || r.decoded.isEmpty()) return std::nullopt;
  return r.decoded;
}

// Why a logo text may not be taken (the header only); none when it may.
std::optional<LyDo> lyDoVanBan(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  if (text.size() > AnhLogo::kDaiToiDa) return LyDo::byte;
  std::optional<QByteArray> bytes = giaiBase64(text);
  if (!bytes) return LyDo::khongDoc;
  QBuffer in(&*bytes);
  in.open(QIODevice::ReadOnly);
  QImageReader reader(&in);
  if (!reader.canRead()) return LyDo::khongDoc;
  return lyDoCo(reader.size());
}

// The logo text of an image file, or why it gives none.
std::optional<QString> maHoa(const QString& path, LyDo* lyDo) {
  const auto bo = [lyDo](LyDo why) -> std::optional<QString> {
    if (lyDo) *lyDo = why;
    return std::nullopt;
  };
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return bo(LyDo::khongDoc);
  const QByteArray data = f.readAll();
  if (data.isEmpty()) return bo(LyDo::khongDoc);
  for (const int rong : {240, 180, 140, kRongNhoNhat}) {
    QByteArray src = data;
    QBuffer in(&src);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    const QSize goc = reader.size();
    if (goc.isValid() && goc.width() > 0) {
      const QSize dich(rong, std::max(1, int(std::lround(double(goc.height()) * rong / goc.width()))));
      // A logo far taller than wide (a 1 x 500 strip would be 240 x 120,000) is refused before
      // anything is decoded; the same proportions hold at every width.
      if (const std::optional<LyDo> why = lyDoCo(dich)) return bo(*why);
      reader.setScaledSize(dich);
    }
    QImage frame = reader.read();
    if (frame.isNull()) return bo(LyDo::khongDoc);
    if (frame.width() != rong) frame = frame.scaledToWidth(rong, Qt::SmoothTransformation);
    if (const std::optional<LyDo> why = lyDoCo(frame.size())) return bo(*why);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    const bool ok = frame.save(&out, "PNG");
    frame = QImage();
    if (!ok || png.isEmpty()) return bo(LyDo::khongDoc);
    const QString b64 = QString::fromLatin1(png.toBase64());
    if (b64.size() <= AnhLogo::kDaiToiDa) return b64;
  }
  return bo(LyDo::khongVua);
}

}  // namespace

bool AnhLogo::hopLe(const QString& text) { return !lyDoVanBan(text); }

std::optional<QString> AnhLogo::loi(const QString& text) {
  const std::optional<LyDo> lyDo = lyDoVanBan(text);
  if (!lyDo) return std::nullopt;
  return chuLyDo(*lyDo);
}

std::optional<QString> AnhLogo::maHoaTep(const QString& path) { return maHoa(path, nullptr); }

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

QCoro::Task<std::optional<QString>> AnhLogo::tuTep(QString path, QString* loi) {
  // Awaited through a named job: its lambda captures by copy (GLOSSARY.md). The reason comes
  // back with the result and is written here, on the caller's thread.
  QFuture<std::pair<std::optional<QString>, LyDo>> job = QtConcurrent::run([path] {
    LyDo why = LyDo::khongDoc;
    std::optional<QString> text = maHoa(path, &why);
    return std::pair<std::optional<QString>, LyDo>(std::move(text), why);
  });
  const std::pair<std::optional<QString>, LyDo> r = co_await job;
  if (!r.first && loi) *loi = chuLyDo(r.second);
  co_return r.first;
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
