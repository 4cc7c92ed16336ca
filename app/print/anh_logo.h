#pragma once
// The store logo: a small PNG kept as Base64 text (the template's "logo", the settings key
// "logo_quan"). tuTep makes that text from an image file; nap decodes a text back into an image
// and keeps the last few decoded logos in memory, keyed by the whole text (two texts never share
// an entry, whatever their hash codes). No operation throws: every failure gives none.
#include <optional>

#include <QCoro/QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>

class AnhLogo {
 public:
  AnhLogo() = delete;

  // Longest logo text made by tuTep (a PNG of at most 27,000 bytes).
  static constexpr int kDaiToiDa = 36000;
  // The cache is emptied before an insertion when it holds more than this many images.
  static constexpr int kNhoToiDa = 8;
  // Bounds of every logo, whatever its source (file choice, store configuration, stored
  // setting): at most kCanhToiDa pixels each way and at most kTyLeToiDa times as tall as wide,
  // so that its printed height stays within kTyLeToiDa times its printed width.
  static constexpr int kCanhToiDa = 1024;
  static constexpr int kTyLeToiDa = 3;
  static bool vuaCo(QSize size);
  // Whether a logo text may be taken: "" (no logo), or at most kDaiToiDa characters of Base64
  // of an image within the bounds. Reads only the image's header; cheap enough for any thread.
  static bool hopLe(const QString& text);
  // Why a logo text may not be taken, as the translated message that names the bound it passed
  // ("This image cannot be read." when it is no image); none when it may. As cheap as hopLe;
  // UI thread (it translates).
  static std::optional<QString> loi(const QString& text);

  // Asks for an image file (PNG, JPEG or BMP) under the title "Logo": its full path, or none
  // when the user cancels or no dialog can be shown.
  static QCoro::Task<std::optional<QString>> chonTep();
  // The logo text of the image file: the image scaled to 240, 180, 140 or 110 pixels wide
  // (the first that fits), as Base64 PNG; none when the file cannot be read, never fits or
  // would be out of the bounds (checked on the file's header, before anything is decoded);
  // then loi, when given, receives the translated reason naming the bound. Runs on a worker
  // thread.
  static QCoro::Task<std::optional<QString>> tuTep(QString path, QString* loi = nullptr);
  // The image of a logo text; none for "" or a text that is not Base64 of an image within the
  // bounds (never decoded then). A cache hit answers at once; a miss decodes on a worker
  // thread. UI thread only.
  static QCoro::Task<std::optional<QImage>> nap(QString text);

  // The same steps, synchronous (the workers' bodies).
  static std::optional<QString> maHoaTep(const QString& path);
  static std::optional<QImage> giaiMa(const QString& text);

  // Images in the cache, and emptying it (for checks).
  static int soTrongNho();
  static void xoaNho();
};
