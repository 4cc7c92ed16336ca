// The spooler on Linux: CUPS. A raw queue passes the job's bytes to its device untouched.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

#include <cups/cups.h>
#include <nlohmann/json.hpp>

#include "platform/may_in_raw.h"

namespace may_in_raw {

namespace {

// Guards gMayChu; setMayChu, mayChu and moKetNoi hold it only while they copy the string.
std::mutex gMu;
std::string gMayChu;

// At most 20 polls with 19 pauses of 250 ms between them: 4.75 s of waiting, plus the time the
// requests take.
constexpr int kSoVong = 20;
constexpr auto kNghi = std::chrono::milliseconds(250);

// Owns the connection, so each return path closes it. It must not be copied, as both copies would
// close the same handle.
struct KetNoi {
  http_t* http = nullptr;
  ~KetNoi() {
    if (http) httpClose(http);
  }
};

// Owns a request or a response. A request handed to cupsDoRequest has to be cleared here
// afterwards, because that call frees it.
struct Ipp {
  ipp_t* p = nullptr;
  ~Ipp() {
    if (p) ippDelete(p);
  }
};

// Opens a connection to the set server, or to the CUPS default when none is set; null when it
// fails within the 30 s limit. The name is copied under the lock and the lock released first, so a
// slow connect does not hold up setMayChu.
http_t* moKetNoi() {
  std::string hp;
  {
    std::lock_guard<std::mutex> lock(gMu);
    hp = gMayChu;
  }
  std::string host = cupsServer();
  int port = ippPort();
  if (!hp.empty()) {
    // Splits at the last colon: "till:8631" gives host "till" and port 8631. With no colon, substr
    // keeps the whole text and the port stays ippPort().
    const auto colon = hp.rfind(':');
    host = hp.substr(0, colon);
    if (colon != std::string::npos) port = std::atoi(hp.c_str() + colon + 1);
  }
  return httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
}

// The Windows error code whose text fits a CUPS refusal.
unsigned long maLoi(ipp_status_t st) {
  switch (st) {
    case IPP_STATUS_ERROR_NOT_FOUND: return 1801;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED: return 5;
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED: return 1804;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE: return 1722;
    // Other statuses pass through as their number, which loiWindows prints in its general message:
    // 0x0500 is shown as 1280.
    default: return static_cast<unsigned long>(st);
  }
}

void xoaViec(http_t* http, const std::string& printer, int job) {
  cupsCancelJob2(http, printer.c_str(), job, 0);
}

// xong and loi end the watch at once. dangIn and cho keep it going and differ only in the verdict
// once the polls run out.
enum class TrangThaiViec { xong, loi, dangIn, cho };

TrangThaiViec hoiViec(http_t* http, int job) {
  Ipp req{ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES)};
  char uri[256];
  // Job 42 is asked for as /jobs/42. The host in the URI is only a name: the request travels over
  // http, whichever server that is connected to.
  std::snprintf(uri, sizeof uri, "ipp://localhost/jobs/%d", job);
  ippAddString(req.p, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  ippAddString(req.p, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  static const char* const attrs[] = {"job-state"};
  ippAddStrings(req.p, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, attrs);
  Ipp resp{cupsDoRequest(http, req.p, "/")};
  req.p = nullptr;  // freed by cupsDoRequest
  // A job the spooler no longer knows has finished and left the queue.
  if (!resp.p || ippGetStatusCode(resp.p) > IPP_STATUS_OK_CONFLICTING) return TrangThaiViec::xong;
  ipp_attribute_t* a = ippFindAttribute(resp.p, "job-state", IPP_TAG_ENUM);
  if (!a) return TrangThaiViec::xong;
  switch (static_cast<ipp_jstate_t>(ippGetInteger(a, 0))) {
    case IPP_JSTATE_COMPLETED: return TrangThaiViec::xong;
    case IPP_JSTATE_STOPPED:
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED: return TrangThaiViec::loi;
    case IPP_JSTATE_PROCESSING: return TrangThaiViec::dangIn;
    default: return TrangThaiViec::cho;
  }
}

// Polls the job until it ends or the rounds run out, and answers as in does: none for success,
// else the reason.
std::optional<std::string> theoDoiViec(http_t* http, const std::string& printer, int job) {
  bool dangIn = false;
  for (int i = 0; i < kSoVong; ++i) {
    switch (hoiViec(http, job)) {
      case TrangThaiViec::xong: return std::nullopt;
      case TrangThaiViec::loi:
        xoaViec(http, printer, job);
        return "printer is offline, unplugged or out of paper";
      case TrangThaiViec::dangIn: dangIn = true; break;
      // Back to false, so only the last poll counts: a job seen printing in round 5 but waiting
      // again in round 20 is cancelled.
      case TrangThaiViec::cho: dangIn = false; break;
    }
    if (i + 1 < kSoVong) std::this_thread::sleep_for(kNghi);
  }
  if (dangIn) return std::nullopt;  // the device is taking the job
  // Without the cancel, the job would stay queued and could print later, after the user has been
  // told that it failed.
  xoaViec(http, printer, job);
  return "printer did not take the job (offline or unplugged?)";
}

}  // namespace

// Takes effect at the next moKetNoi; a connection already open keeps its server.
void setMayChu(const std::string& hostPort) {
  std::lock_guard<std::mutex> lock(gMu);
  gMayChu = hostPort;
}

std::string mayChu() {
  std::lock_guard<std::mutex> lock(gMu);
  return gMayChu;
}

// Sends the job and watches it over one connection. Failures before the watch come back as
// loiWindows text or as the memory message, later ones as the text of theoDoiViec.
std::optional<std::string> in(const std::string& printer, const std::string& bytes) {
  KetNoi k{moKetNoi()};
  if (!k.http) return loiWindows(1722, printer);
  char uri[1024];
  // The queue name is percent-encoded, so "Bar 1" becomes /printers/Bar%201 and cannot break the
  // URI.
  if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                       printer.c_str()) < HTTP_URI_STATUS_OK)
    return loiWindows(1801, printer);
  // Points into uri, which therefore has to outlive the request.
  const char* resource = std::strstr(uri, "/printers/");  // the encoded path of the queue
  if (!resource) return loiWindows(1801, printer);
  // One Print-Job request carrying the bytes as a raw document, read from an in-memory file.
  const int fd = memfd_create("vantiro-job", MFD_CLOEXEC);
  if (fd < 0) return "cannot hold the job in memory";
  size_t off = 0;
  while (off < bytes.size()) {
    // write may take fewer bytes than asked: if 6 of 10 go in, the next turn sends the other 4
    // from offset 6.
    const ssize_t w = write(fd, bytes.data() + off, bytes.size() - off);
    if (w <= 0) {
      close(fd);
      return "cannot hold the job in memory";
    }
    off += size_t(w);
  }
  // The writes left the offset at the end of the file; the document has to be read from its first
  // byte.
  lseek(fd, 0, SEEK_SET);
  // A plain pointer and not an Ipp, since cupsDoIORequest frees it; there is no return between
  // here and that call.
  ipp_t* req = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "Vantiro POS");
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_RAW);
  Ipp resp{cupsDoIORequest(k.http, req, resource, fd, -1)};  // frees req
  close(fd);
  // Taken before theoDoiViec sends its own requests, which replace the last error.
  const ipp_status_t status = cupsLastError();
  if (!resp.p || status > IPP_STATUS_OK_CONFLICTING) return loiWindows(maLoi(status), printer);
  ipp_attribute_t* id = ippFindAttribute(resp.p, "job-id", IPP_TAG_INTEGER);
  if (!id) return loiWindows(maLoi(status), printer);
  return theoDoiViec(k.http, printer, ippGetInteger(id, 0));
}

std::optional<std::string> danhSach(const std::string&, int) {
  KetNoi k{moKetNoi()};
  if (!k.http) return std::nullopt;
  Ipp req{ippNewRequest(IPP_OP_CUPS_GET_PRINTERS)};
  static const char* const attrs[] = {"printer-name", "device-uri", "printer-make-and-model", "printer-state",
                                      "printer-is-accepting-jobs"};
  // The count 5 has to match the number of names in attrs.
  ippAddStrings(req.p, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5, nullptr, attrs);
  Ipp resp{cupsDoRequest(k.http, req.p, "/")};
  // Already freed by cupsDoRequest; left set, it would be deleted a second time by ~Ipp.
  req.p = nullptr;
  if (!resp.p) return std::nullopt;
  const ipp_status_t st = ippGetStatusCode(resp.p);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  if (st == IPP_STATUS_ERROR_NOT_FOUND) return nlohmann::ordered_json{{"printers", list}}.dump();  // no queues
  if (st > IPP_STATUS_OK_CONFLICTING) return std::nullopt;
  nlohmann::ordered_json cur;
  // Stores the record being built and sets cur back to null, which means that no printer has been
  // started. The next printer attribute then begins a fresh record, and two separators in a row
  // add nothing.
  auto xong = [&] {
    if (!cur.is_null() && cur.contains("name")) list.push_back(cur);
    cur = nlohmann::ordered_json();
  };
  for (ipp_attribute_t* a = ippFirstAttribute(resp.p); a; a = ippNextAttribute(resp.p)) {
    const char* name = ippGetName(a);
    if (!name) {  // separator between printers
      xong();
      continue;
    }
    // The answer opens with attributes about the reply itself, such as its character set; they
    // belong to no printer.
    if (ippGetGroupTag(a) != IPP_TAG_PRINTER) continue;
    if (cur.is_null())
      cur = {{"name", nullptr}, {"port", ""}, {"driver", ""}, {"offline", false}, {"usb", nullptr}, {"host", nullptr}};
    const std::string n = name;
    // Null for values that are not text, such as the state, hence the checks of text below.
    const char* text = ippGetString(a, 0, nullptr);
    if (n == "printer-name" && text) cur["name"] = text;
    else if (n == "device-uri" && text) {
      cur["port"] = text;
      char scheme[32], user[256], host[256], resource[1024];
      int port = 0;
      // Only a network queue gets a host: scheme socket with host "till" and port 9100 gives
      // "till", while a usb URI leaves it null.
      if (httpSeparateURI(HTTP_URI_CODING_ALL, text, scheme, sizeof scheme, user, sizeof user, host, sizeof host, &port,
                          resource, sizeof resource) >= HTTP_URI_STATUS_OK &&
          std::string(scheme) == "socket" && host[0])
        cur["host"] = host;
    } else if (n == "printer-make-and-model" && text) cur["driver"] = text;
    else if (n == "printer-state") {
      // This and the accepting check below only ever set offline, so the order of the two
      // attributes does not matter.
      if (ippGetInteger(a, 0) == IPP_PSTATE_STOPPED) cur["offline"] = true;
    } else if (n == "printer-is-accepting-jobs") {
      if (!ippGetBoolean(a, 0)) cur["offline"] = true;
    }
  }
  // No separator follows the last printer, so it would be lost without this call.
  xong();
  return nlohmann::ordered_json{{"printers", list}}.dump();
}

}  // namespace may_in_raw
