// Page printing through the system spooler: a CUPS server of the test's own with a raw queue
// whose device is a fake printer on 127.0.0.1; the pages are read back from the bytes it got,
// as the PWG raster document the queue received.
#include <cstring>

#include <cups/cups.h>
#include <cups/raster.h>

#include <QStringList>
#include <QTest>

#include "cups_rieng.h"
#include "may_in_gia.h"
#include "platform/in_trang.h"
#include "platform/may_in_raw.h"
#include "test_registry.h"

namespace {

struct TrangDoc {
  unsigned w = 0, h = 0, dpi = 0;
  std::string media;
  std::vector<unsigned char> rgb;
  int px(unsigned x, unsigned y) const { return rgb[(size_t(y) * w + x) * 3]; }
};

struct Doc {
  const QByteArray* b;
  qsizetype at = 0;
};

ssize_t docTu(void* ctx, unsigned char* buf, size_t n) {
  auto* d = static_cast<Doc*>(ctx);
  const size_t k = std::min(n, size_t(d->b->size() - d->at));
  std::memcpy(buf, d->b->constData() + d->at, k);
  d->at += qsizetype(k);
  return ssize_t(k);
}

// The pages of a PWG raster document; those before a damaged one.
std::vector<TrangDoc> docPwg(const QByteArray& bytes) {
  std::vector<TrangDoc> out;
  Doc d{&bytes};
  cups_raster_t* r = cupsRasterOpenIO(docTu, &d, CUPS_RASTER_READ);
  cups_page_header2_t h;
  while (r && cupsRasterReadHeader2(r, &h)) {
    TrangDoc t{h.cupsWidth, h.cupsHeight, h.HWResolution[0], h.cupsPageSizeName, {}};
    t.rgb.resize(size_t(h.cupsBytesPerLine) * h.cupsHeight);
    if (cupsRasterReadPixels(r, t.rgb.data(), unsigned(t.rgb.size())) != t.rgb.size()) break;
    out.push_back(std::move(t));
  }
  if (r) cupsRasterClose(r);
  return out;
}

// The queue's jobs not yet ended (pending, held or printing) at the spooler on host:port; -1
// when it cannot be asked.
int viecChuaXong(const QString& hostPort, const char* hang) {
  const QStringList hp = hostPort.split(QLatin1Char(':'));
  http_t* h = httpConnect2(qPrintable(hp.value(0)), hp.value(1).toInt(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                           5000, nullptr);
  if (!h) return -1;
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(h, &jobs, hang, 0, CUPS_WHICHJOBS_ACTIVE);
  if (n > 0) cupsFreeJobs(n, jobs);
  httpClose(h);
  return n;
}

// A page of width x height BGRA pixels, white with a black square at (x, y), side s.
std::string trang(int w, int h, int x, int y, int s) {
  std::string b(size_t(w) * size_t(h) * 4, char(0xff));
  for (int r = y; r < y + s; ++r)
    for (int c = x; c < x + s; ++c)
      for (int k = 0; k < 3; ++k) b[(size_t(r) * size_t(w) + size_t(c)) * 4 + size_t(k)] = 0;
  return b;
}

std::optional<std::string> gui(in_trang::Viec& v, const std::string& page) {
  return v.trang(reinterpret_cast<const unsigned char*>(page.data()), page.size());
}

}  // namespace

class InTrangTest : public QObject {
  Q_OBJECT
  CupsRieng cups_;
  MayInGia printer_;

 private slots:
  void initTestCase() {
    const QString why = cups_.batDau();
    if (!why.isEmpty()) QSKIP(qPrintable(why));
    QVERIFY(printer_.batDau());
    QCOMPARE(cups_.hangRaw("vp_trang", printer_.port()), QString());
    may_in_raw::setMayChu(cups_.hostPort().toStdString());
  }
  void cleanupTestCase() { may_in_raw::setMayChu(std::string()); }

  void pagesArriveOneByOneAsOneDocument() {
    constexpr int W = 874, H = 1240;  // A5 at 150 dpi
    printer_.xoa();
    in_trang::Viec v;
    const auto opened = v.mo("vp_trang", W, H, "A5");
    QVERIFY2(!opened, opened ? opened->c_str() : "");
    QCOMPARE(gui(v, trang(W, H, 10, 20, 30)), std::nullopt);
    QCOMPARE(gui(v, trang(W, H, 500, 900, 40)), std::nullopt);
    QCOMPARE(v.xong(), std::nullopt);
    std::vector<TrangDoc> pages;
    QTRY_VERIFY_WITH_TIMEOUT(!printer_.ketNoi().isEmpty() && (pages = docPwg(printer_.duLieu())).size() == 2, 15000);
    for (const TrangDoc& t : pages) {
      QCOMPARE(t.w, unsigned(W));
      QCOMPARE(t.h, unsigned(H));
      QCOMPARE(t.dpi, 150u);
      QCOMPARE(QString::fromStdString(t.media), QString("iso_a5_148x210mm"));
    }
    QCOMPARE(pages[0].px(15, 25), 0);  // the first page's square
    QCOMPARE(pages[0].px(505, 905), 255);
    QCOMPARE(pages[1].px(505, 905), 0);  // the second's, in page order
    QCOMPARE(pages[1].px(15, 25), 255);
  }

  void refusalsAreNamed() {
    in_trang::Viec v;
    QCOMPARE(v.mo("no_such_queue", 10, 10, "A4"), std::optional<std::string>("cannot open the Windows printer \"no_such_queue\""));
    QCOMPARE(v.trang(nullptr, 0), std::optional<std::string>("the Windows printer refused a page"));
    // A job dropped before its end is cancelled: the printer gets nothing.
    printer_.xoa();
    {
      in_trang::Viec open;
      QCOMPARE(open.mo("vp_trang", 8, 8, "A4"), std::nullopt);
      QCOMPARE(gui(open, trang(8, 8, 0, 0, 2)), std::nullopt);
    }
    // The job ended at the spooler (cancelled) and no connection to the printer is left open.
    QTRY_VERIFY(viecChuaXong(cups_.hostPort(), "vp_trang") == 0 && printer_.ranh());
    QVERIFY(printer_.duLieu().isEmpty());
  }
};
VP_TEST(InTrangTest)

#include "in_trang_test.moc"
