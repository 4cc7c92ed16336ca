/*
 * Runs child programs and captures their output, with the text and quoting helpers this needs. run
 * builds a command line through commandLine and quote, starts the child with its outputs tied to
 * two pipes, and lets drain collect each pipe while it waits for the process. The results are
 * complete only after both pipes reach their end.
 */
#include "platform/win/win_process.h"

#include <windows.h>


namespace win_process {

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The first call only measures; a failed conversion gives 0 and so an empty string.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring w(std::size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), n);
  return w;
}

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string s(std::size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring systemProgram(const std::wstring& relative) {
  wchar_t dir[MAX_PATH];
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return relative;
  return std::wstring(dir, n) + L"\\" + relative;
}

std::wstring quote(const std::wstring& arg) {
  // An empty argument must still be quoted, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring q = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t slashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++slashes;
    }
    if (i == arg.size()) {
      // The closing quote comes next, so the run is doubled to keep it from being read as an
      // escaped quote.
      q.append(slashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      q.append(slashes * 2 + 1, L'\\');
      q.push_back(L'"');
    } else {
      q.append(slashes, L'\\');
      q.push_back(arg[i]);
    }
  }
  q.push_back(L'"');
  return q;
}

std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& args) {
  std::wstring line = quote(program);
  for (const auto& a : args) line += L" " + quote(a);
  return line;
}

namespace {

// Parameter block for drain. It only borrows the pipe and the string, so both must outlive the
// reader.
struct Drain {
  HANDLE pipe;
  std::string* into;
};

// Reads until the last write end of the pipe is closed, which makes ReadFile fail.
DWORD WINAPI drain(LPVOID p) {
  auto* d = static_cast<Drain*>(p);
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(d->pipe, buf, sizeof buf, &got, nullptr) && got > 0) d->into->append(buf, got);
  return 0;
}

std::string lastError(const char* what) {
  return std::string(what) + " failed (" + std::to_string(GetLastError()) + ")";
}

}  // namespace

Result run(const std::wstring& program, const std::vector<std::wstring>& args, unsigned long timeoutMs) {
  Result r;
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  sa.bInheritHandle = TRUE;
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &sa, 0) || !CreatePipe(&errRead, &errWrite, &sa, 0)) {
    // The message is made before the handles are closed, as that could change the last error.
    r.failure = lastError("CreatePipe");
    for (HANDLE h : {outRead, outWrite, errRead, errWrite})
      if (h) CloseHandle(h);
    return r;
  }
  // The pipes were created inheritable for the child's sake; the read ends belong to this process
  // alone.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  si.hStdInput = nul;
  si.hStdOutput = outWrite;
  si.hStdError = errWrite;
  PROCESS_INFORMATION pi{};
  std::wstring line = commandLine(program, args);
  const BOOL ok = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                 nullptr, &si, &pi);
  if (!ok) r.failure = lastError("CreateProcessW");
  // The parent's copies of the write ends must go, or the readers would never see the end of the
  // data.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!ok) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    return r;
  }
  r.started = true;
  // Both pipes are read at once so that a full one never stalls the child.
  Drain errDrain{errRead, &r.err};
  HANDLE errReader = CreateThread(nullptr, 0, drain, &errDrain, 0, nullptr);
  if (!errReader) drain(&errDrain);
  Drain outDrain{outRead, &r.out};
  HANDLE outReader = CreateThread(nullptr, 0, drain, &outDrain, 0, nullptr);
  if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_TIMEOUT) {
    r.timedOut = true;
    TerminateProcess(pi.hProcess, 1);
    // TerminateProcess returns before the process is gone, so the exit code is read after a short
    // wait.
    WaitForSingleObject(pi.hProcess, 5000);
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  r.exitCode = code;
  if (outReader) {
    // The reader appends to r.out through a pointer to outDrain on this stack, so it must finish
    // before run returns.
    WaitForSingleObject(outReader, INFINITE);
    CloseHandle(outReader);
  } else {
    drain(&outDrain);
  }
  if (errReader) {
    WaitForSingleObject(errReader, INFINITE);
    CloseHandle(errReader);
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return r;
}

}  // namespace win_process
