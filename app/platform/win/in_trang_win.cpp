// Page printing on Windows: GDI. The printer's DEVMODE is set to portrait A4 or A5, each page is
// stretched over the whole physical sheet (HALFTONE), one StartPage/EndPage per page. winspool
// and gdi32 are loaded by name when a job opens.
#include "platform/in_trang.h"

#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <vector>

#include "platform/win/win_process.h"

namespace in_trang {

namespace {

using OpenPrinterWFn = BOOL(WINAPI*)(LPWSTR, LPHANDLE, LPPRINTER_DEFAULTSW);
using ClosePrinterFn = BOOL(WINAPI*)(HANDLE);
using DocumentPropertiesWFn = LONG(WINAPI*)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW, DWORD);
using CreateDCWFn = HDC(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, const DEVMODEW*);
using StartDocWFn = int(WINAPI*)(HDC, const DOCINFOW*);
using DcFn = int(WINAPI*)(HDC);
using DeleteDCFn = BOOL(WINAPI*)(HDC);
using SetStretchBltModeFn = int(WINAPI*)(HDC, int);
using GetDeviceCapsFn = int(WINAPI*)(HDC, int);
using StretchDIBitsFn = int(WINAPI*)(HDC, int, int, int, int, int, int, int, int, const VOID*, const BITMAPINFO*, UINT,
                                     DWORD);

// A library that did not load and a name it does not export both end as nullptr, so nap can test
// the pointers alone. The step through void* avoids a direct cast between unlike function types.
template <typename F>
F lay(HMODULE lib, const char* name) {
  return lib ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name))) : nullptr;
}

std::string trongNgoac(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

// State of one print job. A non-null dc means that StartDoc succeeded and the job is still open,
// except briefly inside mo; the libraries stay loaded between jobs.
struct Viec::Rieng {
  HMODULE spool = nullptr, gdi = nullptr;
  OpenPrinterWFn openPrinter = nullptr;
  ClosePrinterFn closePrinter = nullptr;
  DocumentPropertiesWFn documentProperties = nullptr;
  CreateDCWFn createDC = nullptr;
  StartDocWFn startDoc = nullptr;
  DcFn startPage = nullptr, endPage = nullptr, abortDoc = nullptr, endDoc = nullptr;
  DeleteDCFn deleteDC = nullptr;
  SetStretchBltModeFn setStretchBltMode = nullptr;
  GetDeviceCapsFn getDeviceCaps = nullptr;
  StretchDIBitsFn stretchDIBits = nullptr;

  HDC dc = nullptr;
  int width = 0, height = 0;
  BITMAPINFOHEADER bih{};
  std::vector<unsigned char> pixels;  // reused for every page

  // Can run again for each job: a library already loaded is kept, and only the function pointers
  // are looked up anew. One missing function fails the whole load, so later code calls the
  // pointers without checking them.
  bool nap() {
    if (!spool) spool = LoadLibraryW(L"winspool.drv");
    if (!gdi) gdi = LoadLibraryW(L"gdi32.dll");
    openPrinter = lay<OpenPrinterWFn>(spool, "OpenPrinterW");
    closePrinter = lay<ClosePrinterFn>(spool, "ClosePrinter");
    documentProperties = lay<DocumentPropertiesWFn>(spool, "DocumentPropertiesW");
    createDC = lay<CreateDCWFn>(gdi, "CreateDCW");
    startDoc = lay<StartDocWFn>(gdi, "StartDocW");
    startPage = lay<DcFn>(gdi, "StartPage");
    endPage = lay<DcFn>(gdi, "EndPage");
    abortDoc = lay<DcFn>(gdi, "AbortDoc");
    endDoc = lay<DcFn>(gdi, "EndDoc");
    deleteDC = lay<DeleteDCFn>(gdi, "DeleteDC");
    setStretchBltMode = lay<SetStretchBltModeFn>(gdi, "SetStretchBltMode");
    getDeviceCaps = lay<GetDeviceCapsFn>(gdi, "GetDeviceCaps");
    stretchDIBits = lay<StretchDIBitsFn>(gdi, "StretchDIBits");
    return openPrinter && closePrinter && documentProperties && createDC && startDoc && startPage && endPage &&
           abortDoc && endDoc && deleteDC && setStretchBltMode && getDeviceCaps && stretchDIBits;
  }
  // Ends a job that cannot be finished. AbortDoc comes before DeleteDC because it needs the live
  // context, and clearing dc makes a second call do nothing.
  void boHuy() {
    if (dc) {
      abortDoc(dc);
      deleteDC(dc);
      dc = nullptr;
    }
  }
  ~Rieng() {
    // The open job has to be aborted while gdi32 is still loaded, as abortDoc and deleteDC point
    // into it.
    boHuy();
    if (spool) FreeLibrary(spool);
    if (gdi) FreeLibrary(gdi);
  }
};

Viec::Viec() : d_(std::make_unique<Rieng>()) {}

Viec::~Viec() = default;

// Opens the job and returns nullopt on success or an error text. The order is: read and adjust the
// driver's settings, create the context from them, start the document, then size the page buffer
// that trang fills.
std::optional<std::string> Viec::mo(const std::string& printer, int width, int height, const std::string& paper) {
  // A job still open is aborted first, otherwise its context would be lost when dc is overwritten.
  huy();
  if (!d_->nap()) return "cannot open the Windows printer " + trongNgoac(printer);
  std::wstring name = win_process::widen(printer);
  HANDLE h = nullptr;
  if (!d_->openPrinter(name.data(), &h, nullptr) || !h) return "cannot open the Windows printer " + trongNgoac(printer);
  std::vector<unsigned char> dm;
  // With no output buffer and mode 0 the call returns the bytes needed, which can exceed
  // sizeof(DEVMODEW) because drivers append private data.
  const LONG size = d_->documentProperties(nullptr, h, name.data(), nullptr, nullptr, 0);
  if (size >= 1) {
    dm.assign(size_t(size), 0);
    auto* mode = reinterpret_cast<DEVMODEW*>(dm.data());
    if (d_->documentProperties(nullptr, h, name.data(), mode, nullptr, DM_OUT_BUFFER) < 0) {
      // An empty dm makes CreateDC receive nullptr below, so the job goes on with the printer's
      // default settings.
      dm.clear();
    } else {
      // The driver looks only at members flagged in dmFields, so both flags must accompany the new
      // values. A paper other than "A5" is printed as A4.
      mode->dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
      mode->dmOrientation = DMORIENT_PORTRAIT;
      mode->dmPaperSize = paper == "A5" ? DMPAPER_A5 : DMPAPER_A4;
      // Passing the structure in and out lets the driver merge the changes with its private part.
      d_->documentProperties(nullptr, h, name.data(), mode, mode, DM_IN_BUFFER | DM_OUT_BUFFER);
    }
  }
  // The printer handle served only to read the settings; the device context is opened by name.
  d_->closePrinter(h);
  d_->dc = d_->createDC(L"WINSPOOL", name.c_str(), nullptr, dm.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(dm.data()));
  if (!d_->dc) return "Windows could not open " + trongNgoac(printer) + " for printing (driver missing?)";
  DOCINFOW di{};
  di.cbSize = sizeof(DOCINFOW);
  di.lpszDocName = L"Vantiro POS";
  if (d_->startDoc(d_->dc, &di) <= 0) {
    // No document was started, so the context is deleted directly instead of going through boHuy,
    // which would call AbortDoc.
    d_->deleteDC(d_->dc);
    d_->dc = nullptr;
    return "the Windows printer refused the print job";
  }
  d_->width = width;
  d_->height = height;
  d_->bih = BITMAPINFOHEADER{};
  d_->bih.biSize = sizeof(BITMAPINFOHEADER);
  d_->bih.biWidth = width;
  d_->bih.biHeight = -height;  // rows from the top
  d_->bih.biPlanes = 1;
  d_->bih.biBitCount = 32;
  d_->bih.biCompression = BI_RGB;
  // Four bytes per pixel: a 100 x 200 page takes 80000 bytes. trang compares its input with this
  // size.
  d_->pixels.assign(size_t(width) * size_t(height) * 4, 0);
  return std::nullopt;
}

// Prints one page of the open job. A failure in StartPage, drawing or EndPage aborts the whole
// job, after which later calls to trang and xong return an error until mo succeeds again.
std::optional<std::string> Viec::trang(const unsigned char* bgra, size_t size) {
  Rieng& d = *d_;
  if (!d.dc) return "the Windows printer refused a page";
  if (d.startPage(d.dc) < 1) {
    d.boHuy();
    return "the Windows printer refused a page";
  }
  d.setStretchBltMode(d.dc, HALFTONE);
  // The physical size includes the margins the printer cannot reach. A driver that reports none
  // falls back to the printable area below.
  int pw = d.getDeviceCaps(d.dc, PHYSICALWIDTH);
  int ph = d.getDeviceCaps(d.dc, PHYSICALHEIGHT);
  const int ox = d.getDeviceCaps(d.dc, PHYSICALOFFSETX);
  const int oy = d.getDeviceCaps(d.dc, PHYSICALOFFSETY);
  if (pw < 1) pw = d.getDeviceCaps(d.dc, HORZRES);
  if (ph < 1) ph = d.getDeviceCaps(d.dc, VERTRES);
  // Only input of exactly width * height * 4 bytes is copied, so memcpy stays within both buffers.
  if (size == d.pixels.size()) std::memcpy(d.pixels.data(), bgra, size);
  else std::fill(d.pixels.begin(), d.pixels.end(), 0);
  // GDI's origin is the corner of the printable area, so the image starts at minus the offset.
  // With ox = 100 and pw = 4960 it spans -100 to 4860, which is the full sheet width.
  const int r = d.stretchDIBits(d.dc, -ox, -oy, pw, ph, 0, 0, d.width, d.height, d.pixels.data(),
                                reinterpret_cast<const BITMAPINFO*>(&d.bih), DIB_RGB_COLORS, SRCCOPY);
  if (r == 0 || r == int(GDI_ERROR)) {
    d.boHuy();
    return "the printer driver could not draw the page";
  }
  if (d.endPage(d.dc) <= 0) {
    d.boHuy();
    return "the Windows printer failed on a page";
  }
  return std::nullopt;
}

// EndDoc hands the job over. Clearing dc afterwards keeps huy and the destructor from aborting a
// finished job.
std::optional<std::string> Viec::xong() {
  if (!d_->dc) return "the Windows printer failed on a page";
  d_->endDoc(d_->dc);
  d_->deleteDC(d_->dc);
  d_->dc = nullptr;
  d_->pixels.clear();
  return std::nullopt;
}

void Viec::huy() {
  if (d_->dc) d_->boHuy();
}

}  // namespace in_trang
