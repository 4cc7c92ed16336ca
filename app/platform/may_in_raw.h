#pragma once
// The system spooler for receipt printers installed in the operating system: one RAW job (the
// driver passes the bytes to the device untouched) and the list of installed printers.
// Windows: winspool. Linux: CUPS (a raw queue). Standard library only, so the Windows form
// compiles without Qt. Every call blocks: run it on a worker, never on the UI thread.
#include <optional>
#include <string>

namespace may_in_raw {

// Hands the bytes to the printer as one RAW job named "Vantiro POS" and watches it (20 polls,
// 250 ms apart) until it is printed, fails or is stuck; a failed or stuck job is deleted.
// None when printed, else the reason in English for the user.
std::optional<std::string> in(const std::string& printer, const std::string& bytes);

// The installed printers as the JSON text {"printers": [{"name", "port", "driver", "offline",
// "usb": {"id", "desc", "present"} or null, "host": text or null}, ...]} (possibly with text
// around it), or none when the list cannot be read. Windows: PowerShell with encodedScript,
// waited at most timeoutMs. Linux: the queues of the CUPS server (the script is not used).
std::optional<std::string> danhSach(const std::string& encodedScript, int timeoutMs);

// The text of a Windows spooler error code for a printer.
std::string loiWindows(unsigned long code, const std::string& printer);

}  // namespace may_in_raw

#ifndef _WIN32
namespace may_in_raw {
// The CUPS server as "host:port"; empty: the default (CUPS_SERVER, client.conf, local socket).
void setMayChu(const std::string& hostPort);
// The CUPS server set by setMayChu ("" for the default).
std::string mayChu();
}  // namespace may_in_raw
#endif
