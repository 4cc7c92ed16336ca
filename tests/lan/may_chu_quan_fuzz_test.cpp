// 10,000 malformed, truncated, oversized and mis-signed requests against a running store server:
// every one refused, none left unanswered, the table file unchanged, the server still serving.
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTest>

#include "http_tho.h"
#include "may_chu_quan_fixture.h"
#include "test_registry.h"

namespace {

constexpr int kSoYeuCau = 10'000;
// Upper limit on requests in flight at one time.
constexpr int kCungLuc = 48;

// Returns n bytes, each from 0 to 255. The buffer starts uninitialised, which is fine because the
// loop writes every byte; n may be 0.
QByteArray ngauNhien(QRandomGenerator& g, int n) {
  QByteArray b(n, Qt::Uninitialized);
  for (char& c : b) c = char(g.bounded(256));
  return b;
}

// Builds the bytes of request number i, with i % 12 choosing the kind, so all kinds come round
// evenly. The generator is held by reference: it must outlive this object, and each call advances
// it, so the calls must keep their order for a seed to repeat the same choices.
class BoSinh {
 public:
  BoSinh(QRandomGenerator& g, QByteArray replay) : g_(g), ky_(kKhoaQuan), khac_(QString(64, 'd')), replay_(std::move(replay)) {}

  QByteArray tiep(int i) {
    const QByteArray write = R"({"phienBanGoc":1,"trangThai":{"uuid":"s5","lines":[{"uid":"a","qty":9}]}})";
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    switch (i % 12) {
      case 0:
        return ngauNhien(g_, 1 + int(g_.bounded(2000)));
      case 1:
        return "PUT /tables/5 HTTP/1.1\r\n" + ngauNhien(g_, int(g_.bounded(300))) + "\r\n\r\n";
      case 2: {  // cut anywhere before its end
        const QByteArray full = yeuCauKy(ky_, "PUT", "/tables/5", write);
        // Keeps between 1 and size - 1 bytes, so the request is never empty and never whole.
        return full.left(1 + int(g_.bounded(int(full.size()) - 1)));
      }
      case 3:
        // Declares at least 262,145 bytes, one more than 256 KiB, but sends fewer than 1,000.
        return "PUT /tables/5 HTTP/1.1\r\nContent-Length: " + QByteArray::number(262'145 + g_.bounded(1'000'000'000)) +
               "\r\n\r\n" + ngauNhien(g_, int(g_.bounded(1000)));
      case 4: {
        // Only i = 4, 304, 604 and so on up to 9904 pass this line, 34 requests in all, which
        // keeps the large bodies rare. Each chunk is under 256 KiB, but the two together make
        // 300,000 bytes, and no Content-Length announces that.
        if (i % 100 != 4) return "GET /tables HTTP/1.1\r\nx-vp-luc: 1\r\nx-vp-ky: " + ngauNhien(g_, 64).toHex() + "\r\n\r\n";
        const QByteArray chunk = QByteArray::number(150'000, 16) + "\r\n" + QByteArray(150'000, 'z') + "\r\n";
        return "PUT /tables/5 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk + chunk;
      }
      case 5: {  // one character of the signature changed
        QByteArray r = yeuCauKy(ky_, "PUT", "/tables/5", write);
        // 9 is the length of "x-vp-ky: ", so this lands on one of the 64 signature digits. It
        // relies on yeuCauKy writing the header name exactly this way.
        const qsizetype at = r.indexOf("x-vp-ky: ") + 9 + qsizetype(g_.bounded(64));
        // The new character always differs from the old one and is still a hex digit, so the
        // signature stays well formed and is merely wrong.
        r[at] = r[at] == 'a' ? 'b' : 'a';
        return r;
      }
      case 6: {  // outside the clock window, one way or the other
        const qint64 off = 300'001 + g_.bounded(10'000'000);
        return yeuCauKy(ky_, "PUT", "/tables/5", write, "POS 2", g_.bounded(2) ? now - off : now + off);
      }
      case 7:
        return yeuCauKy(khac_, "PUT", "/tables/5", write);
      case 8:
        return replay_;
      case 9: {  // correctly signed, but no JSON object
        // A prefix of 0 to size - 1 bytes always lacks the closing brace, so it cannot parse. An
        // empty one is replaced by an array, which is valid JSON but no object.
        QByteArray body = write.left(int(g_.bounded(int(write.size()))));
        if (body.isEmpty() || body == write) body = "[1,2]";
        // The number in the device name keeps signatures distinct even when two requests share a
        // body and a millisecond.
        return yeuCauKy(ky_, "PUT", "/tables/5", body, "POS " + QByteArray::number(i));
      }
      case 10: {  // correctly signed, wrong fields, bad table numbers, bad invoice requests
        static const QList<std::pair<QByteArray, QByteArray>> bad = {
            {"/tables/5", R"({"phienBanGoc":1,"trangThai":"s5"})"},
            {"/tables/5", R"({"phienBanGoc":{},"trangThai":{"uuid":"s5"}})"},
            {"/tables/5/x", R"({})"},
            {"/tables/%35", R"({"trangThai":{"uuid":"s5"}})"},
            {"/tables/5/kitchen", R"({"yeuCau":{"a":[0,"1"]}})"},
            {"/tables/5/close", R"({"uuidPhien":"other","daTinh":[]})"},
            {"/tables/5/move", R"({"den":"6","uuidPhien":"s5"})"},
            {"/invoice-number", R"({"loai":"BL/../x","ngay":"250101"})"},
            {"/invoice-number", R"({"loai":"BL","ngay":"2501011"})"},
        };
        const auto& [path, body] = bad[int(g_.bounded(int(bad.size())))];
        // Whole-table writes go as PUT, including %35, the escaped form of 5. The longer paths and
        // /invoice-number go as POST.
        const QByteArray method = path.endsWith("/5") || path.endsWith("%35") ? "PUT" : "POST";
        return yeuCauKy(ky_, method, path, body, "POS " + QByteArray::number(i));
      }
      default: {  // broken heads
        switch (g_.bounded(5)) {
          case 0: return "GET /" + QByteArray(20'000, 'a') + " HTTP/1.1\r\n\r\n";
          case 1: {
            QByteArray many = "GET /tables HTTP/1.1\r\n";
            for (int h = 0; h < 150; ++h) many += "X-" + QByteArray::number(h) + ": 1\r\n";
            return many + "\r\n";
          }
          case 2: return "BREW /tables HTTP/1.1\r\n\r\n";
          case 3: return QByteArray("PUT /tables/5 HTTP/1.1\r\nx-vp-may: P\0S\r\n\r\n", 40);
          // The two lengths contradict each other: with 5 the final f would be left over, with 6
          // it belongs to the body.
          default: return "PUT /tables/5 HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nabcdef";
        }
      }
    }
  }

 private:
  QRandomGenerator& g_;
  KyLan ky_, khac_;
  QByteArray replay_;
};

}  // namespace

class MayChuQuanFuzzTest : public QObject {
  Q_OBJECT
 private slots:
  // Writes table 5 twice, keeps the file's bytes, sends all the bad requests with a limited number
  // in flight, then compares the file and reads the table again through the normal client.
  void everyBadRequestRefused() {
    GioiHanHttp limits;
    limits.choYeuCauMs = 100;  // truncated requests are answered 408 after this
    limits.nanLaiMs = 500;
    QuanThu q(limits);
    auto k = q.khach();
    // No base version is given for this first write; the signed one below names version 1 as its
    // base and sets qty to 3. The generated writes carry qty 9, so one that took effect would
    // show.
    awaitTask(k->ghiBan(5, std::nullopt, Json{{"uuid", "s5"}, {"lines", {{{"uid", "a"}, {"qty", 2}}}}}));
    const KyLan ky(kKhoaQuan);
    const QByteArray replay = yeuCauKy(ky, "PUT", "/tables/5",
                                       R"({"phienBanGoc":1,"trangThai":{"uuid":"s5","lines":[{"uid":"a","qty":3}]}})");
    QCOMPARE(guiTho(q.port(), replay).status, 200);  // accepted once, replayed below
    const QByteArray file = q.tepBytes();
    // Without this, the comparison at the end could pass on two empty results.
    QVERIFY(!file.isEmpty());

    // The fixed seed repeats the same random choices on every run. Signatures still differ, since
    // they use the current time.
    QRandomGenerator g(20'250'101);
    BoSinh sinh(g, replay);
    QMap<int, int> statuses;
    QList<int> unanswered;
    int next = 0, done = 0, running = 0;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    // Tops up to the limit, and runs again from each completion callback until no request is left.
    // It is a std::function so that the lambda can call itself by name. The callbacks use these
    // locals by reference, which holds because loop.exec() returns only after the last one.
    std::function<void()> start = [&] {
      while (running < kCungLuc && next < kSoYeuCau) {
        const int i = next++;
        ++running;
        new KhachTho(q.port(), sinh.tiep(i), 1, 5000, [&, i](QList<TraLoiTho> r) {
          // With no reply in the list, value(0) gives a default TraLoiTho instead of reading past
          // the end.
          const int status = r.value(0).status;
          ++statuses[status];
          if (status < 400) unanswered << i;
          --running;
          if (++done == kSoYeuCau) loop.quit();
          else start();
        });
      }
    };
    start();
    loop.exec();
    const qint64 ms = clock.elapsed();
    qInfo().noquote() << "fuzz:" << kSoYeuCau << "requests in" << ms << "ms, statuses" << statuses;

    // The number shown is the request's i, so i % 12 leads back to the case in tiep that built it.
    QVERIFY2(unanswered.isEmpty(), qPrintable(QString("not refused: %1 (first #%2)").arg(unanswered.size()).arg(unanswered.value(0))));
    QCOMPARE(q.tepBytes(), file);
    // Shows that the run reached different kinds of refusal, not one early rejection for
    // everything. 500 counts as refused here, like any status from 400 up.
    QVERIFY(statuses.value(401) > 0 && statuses.value(400) > 0 && statuses.value(413) > 0 && statuses.value(408) > 0 &&
            statuses.value(500) > 0 && statuses.value(431) > 0);
    // Still serving, the table as it was.
    const TraLoiQuan r = awaitTask(k->thayDoiTu(0));
    // 3 is the value from the signed write accepted before the run. The file comparison covers
    // what is on disk, this covers what the server hands out.
    QCOMPARE(r.json["ban"][0]["trangThai"]["lines"][0]["qty"], Json(3));
    QCOMPARE(q.mc->loiCuoi.has_value(), true);  // the failing requests were recorded
  }
};
VP_TEST(MayChuQuanFuzzTest)
#include "may_chu_quan_fuzz_test.moc"
