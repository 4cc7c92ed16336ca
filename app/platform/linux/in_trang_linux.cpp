// Page printing on Linux: CUPS. The pages go to the queue as one PWG raster document (sRGB,
// 8 bits, 150 dpi), streamed page by page over one IPP request.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <cups/cups.h>
#include <cups/raster.h>

#include "platform/in_trang.h"
#include "platform/may_in_raw.h"

namespace in_trang {

// Holds one print job between mo and xong or huy: the open connection, the raster stream written
// over it, and the queue's job number. A job of 0 means the queue has nothing to cancel. A null
// raster means no page can be taken, which is how trang and xong recognise a job that was never
// opened, was cancelled or is already finished.
struct Viec::Rieng {
  http_t* http = nullptr;
  cups_raster_t* raster = nullptr;
  std::string printer;
  std::string uri, resource;
  int job = 0;
  int width = 0, height = 0;
  bool a5 = false;
  bool daGui = false;  // the document request is open

  // Closes the raster before the connection, because the stream's write callback holds the http
  // pointer. Both pointers are nulled, so a second call does nothing. The job number stays, and
  // callers must clear or cancel it themselves.
  void dongKetNoi() {
    if (raster) cupsRasterClose(raster);
    raster = nullptr;
    if (http) httpClose(http);
    http = nullptr;
  }
};

namespace {

std::string trongNgoac(const std::string& name) { return "\"" + name + "\""; }

// Picks the server for each connection: the text from may_in_raw::mayChu() when there is one, else
// the CUPS defaults. The text is cut at its last colon, so "cups-host:8631" gives host "cups-host"
// and port 8631, while "cups-host" alone keeps the port from ippPort(). The caller owns the result
// and closes it with httpClose; null means no connection within 30000 ms.
http_t* ketNoi() {
  const std::string hp = may_in_raw::mayChu();
  std::string host = cupsServer();
  int port = ippPort();
  if (!hp.empty()) {
    const auto colon = hp.rfind(':');
    host = hp.substr(0, colon);
    if (colon != std::string::npos) port = std::atoi(hp.c_str() + colon + 1);
  }
  return httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
}

// Write callback of the raster stream: each block goes straight into the body of the open
// Send-Document request. Returning -1 makes the raster write fail, which trang sees as a result of
// 0.
ssize_t ghiYeuCau(void* ctx, unsigned char* buffer, size_t length) {
  auto* http = static_cast<http_t*>(ctx);
  if (length == 0) return 0;  // an empty write would end the chunked body
  if (cupsWriteRequestData(http, reinterpret_cast<const char*>(buffer), length) != HTTP_STATUS_CONTINUE) return -1;
  return ssize_t(length);
}

}  // namespace

Viec::Viec() : d_(std::make_unique<Rieng>()) {}

Viec::~Viec() { huy(); }

std::optional<std::string> Viec::mo(const std::string& printer, int width, int height, const std::string& paper) {
  // Reopening cancels any job still open in this object, so its number is not overwritten and
  // lost.
  huy();
  d_->printer = printer;
  d_->width = width;
  d_->height = height;
  d_->a5 = paper == "A5";
  d_->http = ketNoi();
  if (!d_->http) return "cannot open the Windows printer " + trongNgoac(printer);
  char uri[1024];
  // The printer name is percent-encoded as it enters the URI: "Bill A4" becomes
  // /printers/Bill%20A4. The resource path is cut from the encoded URI below, so the request path
  // and the printer-uri attribute agree.
  if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                       printer.c_str()) < HTTP_URI_STATUS_OK) {
    d_->dongKetNoi();
    return "cannot open the Windows printer " + trongNgoac(printer);
  }
  d_->uri = uri;
  d_->resource = std::strstr(uri, "/printers/");
  // Create-Job, then one Send-Document whose body is written page by page.
  ipp_t* req = ippNewRequest(IPP_OP_CREATE_JOB);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "Vantiro POS");
  ippAddString(req, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, d_->a5 ? "iso_a5_148x210mm" : "iso_a4_210x297mm");
  ippAddInteger(req, IPP_TAG_JOB, IPP_TAG_ENUM, "orientation-requested", IPP_ORIENT_PORTRAIT);
  // cupsDoRequest frees the request itself, so only the response is deleted here.
  ipp_t* resp = cupsDoRequest(d_->http, req, d_->resource.c_str());
  const ipp_status_t st = cupsLastError();
  ipp_attribute_t* id = resp ? ippFindAttribute(resp, "job-id", IPP_TAG_INTEGER) : nullptr;
  // Status codes up to IPP_STATUS_OK_CONFLICTING are successes, including those where the printer
  // ignored or replaced an attribute. Any other outcome leaves the job at 0, which the check below
  // treats as refused.
  d_->job = id && st <= IPP_STATUS_OK_CONFLICTING ? ippGetInteger(id, 0) : 0;
  if (resp) ippDelete(resp);
  if (d_->job <= 0) {
    d_->job = 0;
    d_->dongKetNoi();
    if (st == IPP_STATUS_ERROR_NOT_FOUND) return "cannot open the Windows printer " + trongNgoac(printer);
    return "the Windows printer refused the print job";
  }
  req = ippNewRequest(IPP_OP_SEND_DOCUMENT);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddInteger(req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", d_->job);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "image/pwg-raster");
  ippAddBoolean(req, IPP_TAG_OPERATION, "last-document", 1);
  // The total length is unknown while pages are still to come, so the body is sent in chunks.
  // HTTP_STATUS_CONTINUE means the server is ready for it. Unlike cupsDoRequest, cupsSendRequest
  // leaves the request to the caller, hence the ippDelete.
  const http_status_t hs = cupsSendRequest(d_->http, req, d_->resource.c_str(), CUPS_LENGTH_VARIABLE);
  ippDelete(req);
  if (hs != HTTP_STATUS_CONTINUE) {
    // The queue already has the job at this point, so closing the connection is not enough: huy
    // also cancels it.
    huy();
    return "the Windows printer refused the print job";
  }
  d_->daGui = true;
  d_->raster = cupsRasterOpenIO(ghiYeuCau, d_->http, CUPS_RASTER_WRITE_PWG);
  if (!d_->raster) {
    huy();
    return "the Windows printer refused the print job";
  }
  return std::nullopt;
}

std::optional<std::string> Viec::trang(const unsigned char* bgra, size_t size) {
  // The raster is null before mo, after xong and after any failure that went through huy, so later
  // pages are refused here.
  if (!d_->raster) return "the Windows printer refused a page";
  const int W = d_->width, H = d_->height;
  cups_page_header2_t h;
  std::memset(&h, 0, sizeof h);
  pwg_media_t* media = pwgMediaForPWG(d_->a5 ? "iso_a5_148x210mm" : "iso_a4_210x297mm");
  // The media entry fills in the standard header for the sheet at 150 dpi. The pixel sizes are
  // then replaced by those given to mo, because the rows written below must match the header
  // exactly: a width of 1240 gives 3720 bytes per line.
  if (!media || !cupsRasterInitPWGHeader(&h, media, "srgb_8", 150, 150, "one-sided", nullptr)) {
    huy();
    return "the Windows printer refused a page";
  }
  h.cupsWidth = unsigned(W);
  h.cupsHeight = unsigned(H);
  h.cupsBytesPerLine = unsigned(W) * 3;
  if (!cupsRasterWriteHeader2(d_->raster, &h)) {
    huy();
    return "the Windows printer refused a page";
  }
  // A 1240 x 1754 page must be 8699840 bytes. With any other size bgra is never read, and the row
  // stays at zero, which is black in sRGB, for the full height, so the stream still gets every row
  // its header announced.
  const bool dung = size == size_t(W) * size_t(H) * 4;
  std::vector<unsigned char> row(size_t(W) * 3, 0);
  for (int y = 0; y < H; ++y) {
    if (dung) {
      const unsigned char* src = bgra + size_t(y) * size_t(W) * 4;
      for (int x = 0; x < W; ++x) {
        // Turns blue, green, red, alpha into red, green, blue and drops alpha. Pixel 2 reads
        // source bytes 10, 9 and 8 into row bytes 6, 7 and 8.
        row[size_t(x) * 3] = src[4 * x + 2];
        row[size_t(x) * 3 + 1] = src[4 * x + 1];
        row[size_t(x) * 3 + 2] = src[4 * x];
      }
    }
    if (cupsRasterWritePixels(d_->raster, row.data(), unsigned(row.size())) == 0) {
      huy();
      return "the printer driver could not draw the page";
    }
  }
  return std::nullopt;
}

std::optional<std::string> Viec::xong() {
  if (!d_->raster || !d_->http) return "the Windows printer failed on a page";
  // The raster must be closed before the response is read, since cupsGetResponse ends the chunked
  // body and no page data may follow it.
  cupsRasterClose(d_->raster);
  d_->raster = nullptr;
  ipp_t* resp = cupsGetResponse(d_->http, d_->resource.c_str());
  const ipp_status_t st = resp ? ippGetStatusCode(resp) : cupsLastError();
  if (resp) ippDelete(resp);
  d_->daGui = false;
  // Clearing the number hands the job over to the queue; otherwise the destructor's huy would
  // cancel it.
  d_->job = 0;
  d_->dongKetNoi();
  if (st > IPP_STATUS_OK_CONFLICTING) return "the Windows printer failed on a page";
  return std::nullopt;
}

void Viec::huy() {
  // Copied first because the field is cleared before the cancel request goes out, so a repeated
  // huy finds no job.
  const int job = d_->job;
  const std::string printer = d_->printer;
  // A half-sent document request cannot be reused: drop the connection, cancel on a new one.
  d_->dongKetNoi();
  d_->daGui = false;
  d_->job = 0;
  if (job > 0) {
    if (http_t* http = ketNoi()) {
      cupsCancelJob2(http, printer.c_str(), job, 0);
      httpClose(http);
    }
  }
}

}  // namespace in_trang
