#pragma once
// Page images to the system's page printer (Windows GDI; CUPS on Linux). A job takes its pages
// one at a time, so that the caller draws, converts and hands over one page before it draws
// the next. All spooler work of a job runs on one worker thread of its own; each wait of the
// caller is bounded (gioiHanMs), the worker's is not (a late job may still print).
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

class ViecInTrang;

class InTrangWindows {
 public:
  InTrangWindows() = delete;
  // The caller's limit for each step of a job.
  static inline int gioiHanMs = 90000;

  // The image's pixels as 4 bytes each (blue, green, red, alpha), rows from the top; none when
  // the image gives no pixel data. Read a scan line at a time.
  static std::optional<QByteArray> bgra(const QImage& anh);

  struct Mo {
    std::unique_ptr<ViecInTrang> viec;  // none when the job did not open
    std::optional<QString> loi;
  };
  // Opens a page job on the named printer (trimmed) for pages of width x height pixels;
  // paper "A5" selects A5, anything else A4. A blank name gives "no Windows printer selected".
  static QCoro::Task<Mo> moViec(QString name, int width, int height, QString paper);
};

class ViecInTrang {
 public:
  ~ViecInTrang();  // a job not finished is cancelled (on its worker)
  ViecInTrang(const ViecInTrang&) = delete;
  ViecInTrang& operator=(const ViecInTrang&) = delete;

  // Sends one page (the bytes of InTrangWindows::bgra): none, or the reason (the job is then
  // over: later pages are refused).
  QCoro::Task<std::optional<QString>> trang(QByteArray bgra);
  // Ends the document: none when the spooler took it, else the reason.
  QCoro::Task<std::optional<QString>> xong();

  struct Tho;

 private:
  friend class InTrangWindows;
  explicit ViecInTrang(std::shared_ptr<Tho> tho) : tho_(std::move(tho)) {}
  std::shared_ptr<Tho> tho_;
  bool het_ = false;  // finished, failed or abandoned
};
