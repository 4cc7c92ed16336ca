// The store logo: the width ladder of tuTep on generated images, and the decode cache of nap.
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "platform/chon_tep.h"
#include "print/anh_logo.h"
#include "test_registry.h"

namespace {

// Noise of the given grey levels (more levels: a larger PNG).
QImage nhieu(int w, int h, int levels, quint32 seed) {
  QImage img(w, h, QImage::Format_RGB32);
  QRandomGenerator rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = int(rng.bounded(levels)) * 255 / std::max(1, levels - 1);
      img.setPixel(x, y, qRgb(v, int(rng.bounded(levels)) * 255 / std::max(1, levels - 1), v));
    }
  return img;
}

QString b64(const QImage& img, const char* format = "PNG") {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  return QString::fromLatin1(bytes.toBase64());
}

}  // namespace

class AnhLogoTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

  QString luu(const QImage& img, const QString& name, const char* format) {
    const QString path = dir_.filePath(name);
    img.save(path, format);
    return path;
  }
  std::optional<int> rong(const QString& path) {
    const auto text = awaitTask(AnhLogo::tuTep(path));
    if (!text) return std::nullopt;
    if (text->size() > AnhLogo::kDaiToiDa) return -1;
    const auto img = AnhLogo::giaiMa(*text);
    return img ? img->width() : -2;
  }

 private slots:
  void init() { AnhLogo::xoaNho(); }

  void widthLadder() {
    QImage flat(100, 50, QImage::Format_RGB32);
    flat.fill(QColor(20, 90, 160));
    QCOMPARE(rong(luu(flat, "small.png", "PNG")), 240);  // enlarged when it fits
    QCOMPARE(rong(luu(flat, "small.bmp", "BMP")), 240);  // BMP is read too
    // Noise photographs (a PNG as large as its pixels): too big at 240 but not at 180, too big
    // down to 180 but not at 140.
    QCOMPARE(rong(luu(nhieu(480, 120, 256, 7), "photo.png", "PNG")), 180);
    QCOMPARE(rong(luu(nhieu(480, 200, 256, 7), "taller.png", "PNG")), 140);
    QCOMPARE(rong(luu(nhieu(240, 4800, 256, 3), "tall.png", "PNG")), std::nullopt);  // too many dots even at 110 wide
    QFile fake(dir_.filePath("notes.png"));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("these are not pixels");
    fake.close();
    QCOMPARE(rong(dir_.filePath("notes.png")), std::nullopt);
    QCOMPARE(rong(dir_.filePath("missing.png")), std::nullopt);
  }

  void decodeCacheKeyedByTheWholeText() {
    QCOMPARE(awaitTask(AnhLogo::nap(QString())), std::nullopt);
    QCOMPARE(AnhLogo::soTrongNho(), 0);
    QCOMPARE(awaitTask(AnhLogo::nap("not base64 !!")), std::nullopt);
    QCOMPARE(awaitTask(AnhLogo::nap(QString::fromLatin1(QByteArray("plain text").toBase64()))), std::nullopt);
    QCOMPARE(AnhLogo::soTrongNho(), 0);
    QList<QString> texts;
    for (int i = 0; i < 10; ++i) texts << b64(nhieu(10 + i, 5, 2, quint32(i)));
    const auto first = awaitTask(AnhLogo::nap(texts[0]));
    QVERIFY(first);
    QCOMPARE(first->width(), 10);
    QCOMPARE(awaitTask(AnhLogo::nap(texts[0]))->width(), 10);
    QCOMPARE(AnhLogo::soTrongNho(), 1);  // decoded once
    for (int i = 1; i < 9; ++i) QCOMPARE(awaitTask(AnhLogo::nap(texts[i]))->width(), 10 + i);  // each its own image
    QCOMPARE(AnhLogo::soTrongNho(), 9);
    QCOMPARE(awaitTask(AnhLogo::nap(texts[9]))->width(), 19);
    QCOMPARE(AnhLogo::soTrongNho(), 1);  // emptied before the tenth
  }

  // A logo is at most 1,024 pixels each way and at most three times as tall as wide, whatever
  // its source: a 1 x 1,000,000 one-bit PNG (a few kilobytes of text) is refused on its header
  // within a second, never decoded; the file choice refuses a 1 x 500 strip (a 240 x 120,000
  // logo) before decoding it.
  void boundsOfALogo() {
    QImage strip(1, 1000000, QImage::Format_Mono);
    strip.fill(0);
    const QString tall = b64(strip);
    QVERIFY(tall.size() < 4000);
    QElapsedTimer t;
    t.start();
    QVERIFY(!AnhLogo::hopLe(tall));
    QCOMPARE(AnhLogo::giaiMa(tall), std::nullopt);
    QCOMPARE(awaitTask(AnhLogo::nap(tall)), std::nullopt);
    QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(AnhLogo::soTrongNho(), 0);
    QImage thin(1, 500, QImage::Format_RGB32);
    thin.fill(Qt::black);
    QCOMPARE(rong(luu(thin, "strip.png", "PNG")), std::nullopt);
    QImage edge(240, 720, QImage::Format_Mono);
    edge.fill(0);
    QVERIFY(AnhLogo::hopLe(b64(edge)));
    QVERIFY(AnhLogo::giaiMa(b64(edge)));
    QVERIFY(!AnhLogo::hopLe(b64(QImage(240, 721, QImage::Format_Mono))));
    QVERIFY(!AnhLogo::hopLe(b64(QImage(1025, 300, QImage::Format_Mono))));
    QVERIFY(AnhLogo::hopLe(QString()));
    QVERIFY(!AnhLogo::hopLe(QStringLiteral("QUJD")));  // Base64, not an image
    QVERIFY(!AnhLogo::hopLe(QString(AnhLogo::kDaiToiDa + 4, 'A')));
  }

  // A logo refused names the bound it passed, as a stored text and as a chosen file: a logo
  // only too tall (3.3 times its width), one too wide, one too long, and what is no image.
  void refusalsNameTheirBound_data() {
    QTest::addColumn<QImage>("anh");      // null: not an image
    QTest::addColumn<QString>("vanBan");  // the stored text's reason, "" taken
    QTest::addColumn<QString>("tep");     // the file's reason, "" taken
    const QString cao = "A logo is at most 3 times as tall as it is wide.";
    const QString doc = "This image cannot be read.";
    QImage hep(100, 330, QImage::Format_Mono);
    hep.fill(0);
    QImage rongQua(1025, 300, QImage::Format_Mono);
    rongQua.fill(0);
    QImage soi(1, 1000000, QImage::Format_Mono);
    soi.fill(0);
    QTest::newRow("3.3 times as tall as wide") << hep << cao << cao;
    QTest::newRow("1,025 pixels wide") << rongQua << "A logo is at most 1024 pixels on each side." << "";
    QTest::newRow("1 x 1,000,000 strip") << soi << cao << cao;
    QTest::newRow("noise that fits at no width")
        << nhieu(240, 720, 256, 5) << "A logo is at most 27000 bytes."
        << "This image does not fit in a logo's 27000 bytes, even 110 pixels wide.";
    QTest::newRow("not an image") << QImage() << doc << doc;
  }
  void refusalsNameTheirBound() {
    QFETCH(QImage, anh);
    QFETCH(QString, vanBan);
    QFETCH(QString, tep);
    const QString text = anh.isNull() ? QString::fromLatin1(QByteArray("plain text").toBase64()) : b64(anh);
    QCOMPARE(AnhLogo::loi(text).value_or(QString()), vanBan);
    QCOMPARE(AnhLogo::hopLe(text), vanBan.isEmpty());
    const QString path = dir_.filePath("choice.png");
    if (anh.isNull()) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("these are not pixels");
    } else {
      QVERIFY(anh.save(path, "PNG"));
    }
    QString why;
    const std::optional<QString> logo = awaitTask(AnhLogo::tuTep(path, &why));
    QCOMPARE(logo.has_value(), tep.isEmpty());
    QCOMPARE(why, tep);
  }

  void fileChoiceGoesThroughTheInstalledDialog() {
    const chon_tep::Fn before = chon_tep::hop();
    chon_tep::hop() = {};
    QCOMPARE(awaitTask(AnhLogo::chonTep()), std::nullopt);  // no dialog: none
    QString asked;
    std::optional<QString> answer = QString("/tmp/logo.png");
    chon_tep::hop() = [&](QString title, QString filter) -> QCoro::Task<std::optional<QString>> {
      asked = title + "|" + filter;
      co_return answer;
    };
    QCOMPARE(awaitTask(AnhLogo::chonTep()), QString("/tmp/logo.png"));
    QCOMPARE(asked, QString("Logo|Image (*.png *.jpg *.jpeg *.bmp)"));
    answer = QString("  ");
    QCOMPARE(awaitTask(AnhLogo::chonTep()), std::nullopt);
    answer.reset();
    QCOMPARE(awaitTask(AnhLogo::chonTep()), std::nullopt);
    chon_tep::hop() = before;
  }
};
VP_TEST(AnhLogoTest)

#include "anh_logo_test.moc"
