#pragma once
// Page printing on a printer installed in the operating system: one document of page images
// (150 dpi, A4 or A5), the pages handed over one at a time so that a long bill never holds more
// than one page in memory. Windows: GDI (StretchDIBits on a printer device context). Linux:
// CUPS, the pages streamed as one PWG raster document. Standard library only, so the Windows
// form compiles without Qt. Every call blocks: run them on one worker thread, never on the UI
// thread (on Windows the device context belongs to the thread that made it).
#include <memory>
#include <optional>
#include <string>

namespace in_trang {

class Viec {
 public:
  Viec();
  ~Viec();  // a job opened and not finished is cancelled
  Viec(const Viec&) = delete;
  Viec& operator=(const Viec&) = delete;

  // Opens the document on the printer (name as given) for pages of width x height pixels;
  // paper "A5" selects A5, any other text A4, portrait. None, or the reason for the user.
  std::optional<std::string> mo(const std::string& printer, int width, int height, const std::string& paper);
  // One page: width x height pixels of 4 bytes (blue, green, red, alpha), rows from the top.
  // A page of another length prints as a black page. None, or the reason (the job is then
  // cancelled and takes no more pages).
  std::optional<std::string> trang(const unsigned char* bgra, size_t size);
  // Ends the document: none when the spooler took it, else the reason.
  std::optional<std::string> xong();
  // Cancels an open job (nothing when none is open).
  void huy();

 private:
  struct Rieng;
  std::unique_ptr<Rieng> d_;
};

}  // namespace in_trang
