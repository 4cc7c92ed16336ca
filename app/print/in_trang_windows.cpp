/*
 * Hands page images to the platform print job through one worker thread per job, so the caller's
 * coroutine does not block on the spooler. moViec starts the worker and opens the job on it; trang
 * and xong then queue their steps through chay, which awaits each result up to a limit. The order
 * is moViec, trang for each page, then xong, and het_ refuses steps after a failure or the end.
 * Dropping the ViecInTrang asks the worker to stop.
 */
#include "print/in_trang_windows.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <QCoro/QCoroSignal>
#include <QFutureWatcher>
#include <QPromise>

#include "i18n/ngon_ngu.h"
#include "platform/in_trang.h"

// The worker of one job: runs its steps in order on one thread, which also owns the platform
// job (a GDI device context belongs to the thread that made it).
struct ViecInTrang::Tho {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> viec;
  bool dung = false;
  in_trang::Viec may;  // touched only on the worker thread

  // The detached thread holds its own shared_ptr, so the state outlives the ViecInTrang while a
  // step is still busy in the spooler.
  static std::shared_ptr<Tho> batDau() {
    auto t = std::make_shared<Tho>();
    std::thread([t] {
      for (;;) {
        std::function<void()> f;
        {
          std::unique_lock<std::mutex> lock(t->mu);
          t->cv.wait(lock, [&] { return t->dung || !t->viec.empty(); });
          // A stop ends the loop only once the queue is empty, so a step queued before ket, such
          // as xong, still runs before huy.
          if (t->viec.empty()) break;
          f = std::move(t->viec.front());
          t->viec.pop_front();
        }
        // Runs with the lock released; otherwise gui and ket would block for as long as a page
        // takes.
        f();
      }
      t->may.huy();
    }).detach();
    return t;
  }
  void gui(std::function<void()> f) {
    {
      std::lock_guard<std::mutex> lock(mu);
      viec.push_back(std::move(f));
    }
    cv.notify_one();
  }
  void ket() {
    {
      std::lock_guard<std::mutex> lock(mu);
      dung = true;
    }
    cv.notify_one();
  }
};

namespace {

using KetQua = std::optional<std::string>;

// Runs step on the job's worker and waits at most the limit: its result, or the time-out text.
QCoro::Task<std::optional<QString>> chay(std::shared_ptr<ViecInTrang::Tho> tho, std::function<KetQua(in_trang::Viec&)> step) {
  QPromise<KetQua> promise;
  QFuture<KetQua> future = promise.future();
  // std::function needs a copyable callable, hence the promise in a shared_ptr. The raw t is valid
  // because the worker that runs the step holds the Tho; a shared_ptr kept in Tho's own queue
  // would point back at its owner.
  tho->gui([p = std::make_shared<QPromise<KetQua>>(std::move(promise)), step = std::move(step), t = tho.get()]() mutable {
    p->start();
    // An exception leaving the thread would end the program, so it becomes the step's error text.
    try {
      p->addResult(step(t->may));
    } catch (const std::exception& e) {
      p->addResult(KetQua(std::string(e.what())));
    } catch (...) {
      p->addResult(KetQua(std::string("the Windows printer failed on a page")));
    }
    p->finish();
  });
  if (!future.isFinished()) {
    QFutureWatcher<KetQua> watcher;
    watcher.setFuture(future);
    if (!watcher.isFinished()) {
      auto done = qCoro(&watcher, &QFutureWatcherBase::finished, std::chrono::milliseconds(InTrangWindows::gioiHanMs));
      // The step may finish just as the wait runs out, so the future is asked once more before a
      // time-out is reported.
      if (!co_await done && !future.isFinished()) co_return ngon_ngu::goc("Windows printer did not respond");
    }
  }
  const KetQua r = future.result();
  if (r) co_return QString::fromStdString(*r);
  co_return std::nullopt;
}

}  // namespace

std::optional<QByteArray> InTrangWindows::bgra(const QImage& goc) {
  if (goc.isNull() || goc.width() <= 0 || goc.height() <= 0) return std::nullopt;
  // This format fixes the byte order in memory as red, green, blue, alpha on any machine.
  const QImage anh = goc.format() == QImage::Format_RGBA8888 ? goc : goc.convertToFormat(QImage::Format_RGBA8888);
  if (anh.isNull()) return std::nullopt;
  const int W = anh.width(), H = anh.height();
  QByteArray out(qsizetype(W) * H * 4, Qt::Uninitialized);
  for (int y = 0; y < H; ++y) {
    // Source rows may be padded, so each is found by constScanLine; output rows are packed, so
    // with W = 100 row 2 starts at byte 800. A pixel 10, 20, 30, 255 becomes 30, 20, 10, 255.
    const uchar* src = anh.constScanLine(y);
    uchar* dst = reinterpret_cast<uchar*>(out.data()) + qsizetype(y) * W * 4;
    for (int x = 0; x < W; ++x) {
      dst[4 * x] = src[4 * x + 2];
      dst[4 * x + 1] = src[4 * x + 1];
      dst[4 * x + 2] = src[4 * x];
      dst[4 * x + 3] = src[4 * x + 3];
    }
  }
  return out;
}

QCoro::Task<InTrangWindows::Mo> InTrangWindows::moViec(QString name, int width, int height, QString paper) {
  Mo out;
  const std::string ten = name.trimmed().toStdString();
  if (ten.empty()) {
    out.loi = ngon_ngu::goc("no Windows printer selected");
    co_return out;
  }
  auto tho = ViecInTrang::Tho::batDau();
  const std::string giay = paper.toStdString();
  auto opened = chay(tho, [ten, width, height, giay](in_trang::Viec& v) { return v.mo(ten, width, height, giay); });
  out.loi = co_await opened;
  if (out.loi) {
    // After a time-out the open may still succeed later; the stop set here makes the worker cancel
    // that late job.
    tho->ket();
    co_return out;
  }
  out.viec.reset(new ViecInTrang(std::move(tho)));
  co_return out;
}

ViecInTrang::~ViecInTrang() {
  // The worker cancels a job left open when it stops.
  tho_->ket();
}

QCoro::Task<std::optional<QString>> ViecInTrang::trang(QByteArray bgra) {
  if (het_) co_return ngon_ngu::goc("the Windows printer refused a page");
  auto sent = chay(tho_, [bgra](in_trang::Viec& v) {
    return v.trang(reinterpret_cast<const unsigned char*>(bgra.constData()), size_t(bgra.size()));
  });
  const std::optional<QString> err = co_await sent;
  // A time-out counts too: the page may still be in work, so nothing more is queued behind it.
  if (err) het_ = true;
  co_return err;
}

QCoro::Task<std::optional<QString>> ViecInTrang::xong() {
  if (het_) co_return ngon_ngu::goc("the Windows printer failed on a page");
  // Set before the wait, so a second call is refused even while the first is still waiting.
  het_ = true;
  auto done = chay(tho_, [](in_trang::Viec& v) { return v.xong(); });
  const std::optional<QString> err = co_await done;
  co_return err;
}
