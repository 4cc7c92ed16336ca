// The spooler on Windows: winspool, loaded by name on the worker that prints.
#include "platform/may_in_raw.h"

#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/win/win_process.h"

namespace may_in_raw {

namespace {

using OpenPrinterWFn = BOOL(WINAPI*)(LPWSTR, LPHANDLE, LPPRINTER_DEFAULTSW);
using StartDocPrinterWFn = DWORD(WINAPI*)(HANDLE, DWORD, LPBYTE);
using HandleFn = BOOL(WINAPI*)(HANDLE);
using WritePrinterFn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD);
using GetJobWFn = BOOL(WINAPI*)(HANDLE, DWORD, DWORD, LPBYTE, DWORD, LPDWORD);
using SetJobWFn = BOOL(WINAPI*)(HANDLE, DWORD, DWORD, LPBYTE, DWORD);

constexpr DWORD kLoi = 0x662;     // error, offline, paper out, blocked, user intervention
constexpr DWORD kXong = 0x1080;   // printed, complete
constexpr DWORD kDangIn = 0x10;   // printing
// With the 250 ms sleep in theoDoiViec, 20 rounds watch a job for about 5 seconds.
constexpr int kSoVong = 20;

// Owns the library and the functions taken from it. The pointers are valid only while this object
// lives, so printer handles must be closed before it goes out of scope.
struct Winspool {
  HMODULE lib = nullptr;
  OpenPrinterWFn openPrinter = nullptr;
  StartDocPrinterWFn startDoc = nullptr;
  HandleFn startPage = nullptr;
  WritePrinterFn write = nullptr;
  HandleFn endPage = nullptr;
  HandleFn endDoc = nullptr;
  GetJobWFn getJob = nullptr;
  SetJobWFn setJob = nullptr;
  HandleFn closePrinter = nullptr;

  Winspool() {
    lib = LoadLibraryW(L"winspool.drv");
    if (!lib) return;
    openPrinter = reinterpret_cast<OpenPrinterWFn>(GetProcAddress(lib, "OpenPrinterW"));
    startDoc = reinterpret_cast<StartDocPrinterWFn>(GetProcAddress(lib, "StartDocPrinterW"));
    startPage = reinterpret_cast<HandleFn>(GetProcAddress(lib, "StartPagePrinter"));
    write = reinterpret_cast<WritePrinterFn>(GetProcAddress(lib, "WritePrinter"));
    endPage = reinterpret_cast<HandleFn>(GetProcAddress(lib, "EndPagePrinter"));
    endDoc = reinterpret_cast<HandleFn>(GetProcAddress(lib, "EndDocPrinter"));
    getJob = reinterpret_cast<GetJobWFn>(GetProcAddress(lib, "GetJobW"));
    setJob = reinterpret_cast<SetJobWFn>(GetProcAddress(lib, "SetJobW"));
    closePrinter = reinterpret_cast<HandleFn>(GetProcAddress(lib, "ClosePrinter"));
  }
  ~Winspool() {
    if (lib) FreeLibrary(lib);
  }
  // Must be checked before any pointer is used, since a missing export leaves its pointer null.
  bool du() const {
    return openPrinter && startDoc && startPage && write && endPage && endDoc && getJob && setJob && closePrinter;
  }
};

void xoaViec(const Winspool& w, HANDLE h, DWORD job) { w.setJob(h, job, 0, nullptr, JOB_CONTROL_DELETE); }

// Polls the job until its fate is clear: nullopt counts as accepted, a text as failed. On both
// failure paths the job is deleted from the queue, so it does not print later, after the caller
// was told it failed.
std::optional<std::string> theoDoiViec(const Winspool& w, HANDLE h, DWORD job) {
  std::vector<BYTE> buf(4096);
  DWORD last = 0;
  for (int i = 0; i < kSoVong; ++i) {
    std::memset(buf.data(), 0, buf.size());
    DWORD needed = 0;
    // A job that can no longer be queried is taken as done, because a finished job normally leaves
    // the queue.
    if (!w.getJob(h, job, 1, buf.data(), static_cast<DWORD>(buf.size()), &needed)) return std::nullopt;
    JOB_INFO_1W info;
    // Copied out because a byte buffer is not a JOB_INFO_1W object; the string pointers inside
    // still point into buf.
    std::memcpy(&info, buf.data(), sizeof info);
    const DWORD st = info.Status;
    // Errors are tested first and outweigh progress: status 0x30 has the printing bit, but 0x30 &
    // 0x662 is 0x20, so it fails as offline.
    if (st & kLoi) {
      xoaViec(w, h, job);
      return "printer is offline, unplugged or out of paper";
    }
    if (st & kXong) return std::nullopt;
    last = st;
    Sleep(250);
  }
  // Time is up. A job last seen printing is left to finish, while one that never got that far is
  // removed.
  if (last & kDangIn) return std::nullopt;
  xoaViec(w, h, job);
  return "printer did not take the job (offline or unplugged?)";
}

}  // namespace

// Sends the bytes to the printer untouched as one RAW document, then watches the job. Once the
// document has started, each path goes through EndDocPrinter and ClosePrinter.
std::optional<std::string> in(const std::string& printer, const std::string& bytes) {
  const Winspool w;
  if (!w.lib || !w.du()) return loiWindows(1722, printer);
  std::wstring name = win_process::widen(printer);
  // OpenPrinterW takes a non-const string, so it gets a writable copy with its own terminator.
  std::vector<wchar_t> nameBuf(name.begin(), name.end());
  nameBuf.push_back(L'\0');
  HANDLE h = nullptr;
  if (!w.openPrinter(nameBuf.data(), &h, nullptr)) return loiWindows(GetLastError(), printer);

  wchar_t docName[] = L"Vantiro POS";
  wchar_t dataType[] = L"RAW";
  DOC_INFO_1W doc{};
  doc.pDocName = docName;
  doc.pOutputFile = nullptr;
  doc.pDatatype = dataType;
  const DWORD job = w.startDoc(h, 1, reinterpret_cast<LPBYTE>(&doc));
  if (job == 0) {
    // The error text is built before ClosePrinter, which could change the last error.
    const std::string err = loiWindows(GetLastError(), printer);
    w.closePrinter(h);
    return err;
  }
  std::optional<std::string> err;
  if (!w.startPage(h)) {
    err = loiWindows(GetLastError(), printer);
  } else {
    const DWORD n = static_cast<DWORD>(bytes.size());
    // At least one byte is allocated so that data() is a real address even when there is nothing
    // to print.
    std::vector<BYTE> data(n > 0 ? n : 1, 0);
    if (n > 0) std::memcpy(data.data(), bytes.data(), n);
    DWORD written = 0;
    if (!w.write(h, data.data(), n, &written)) err = loiWindows(GetLastError(), printer);
    else if (written != n)
      err = "Windows printer took only " + std::to_string(written) + "/" + std::to_string(n) + " bytes";
    w.endPage(h);
  }
  w.endDoc(h);
  if (err) {
    xoaViec(w, h, job);
    w.closePrinter(h);
    return err;
  }
  std::optional<std::string> r = theoDoiViec(w, h, job);
  w.closePrinter(h);
  return r;
}

std::optional<std::string> danhSach(const std::string& encodedScript, int timeoutMs) {
  const auto r = win_process::run(
      win_process::systemProgram(L"WindowsPowerShell\\v1.0\\powershell.exe"),
      {L"-NoProfile", L"-NonInteractive", L"-ExecutionPolicy", L"Bypass", L"-EncodedCommand",
       win_process::widen(encodedScript)},
      static_cast<unsigned long>(timeoutMs));
  // Only a failed start or a timeout gives nullopt; the exit code is not consulted and the output
  // is returned as raw bytes.
  if (!r.started || r.timedOut) return std::nullopt;
  return r.out;
}

}  // namespace may_in_raw
