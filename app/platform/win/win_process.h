#pragma once
// Child processes on Windows: started directly with CreateProcessW and an argument list,
// never through a command shell. Win32 and the standard library only.
#include <string>
#include <vector>

namespace win_process {

struct Result {
  bool started = false;
  bool timedOut = false;
  unsigned long exitCode = 0;
  std::string out;      // standard output, raw bytes
  std::string err;      // error output, raw bytes
  std::string failure;  // why it did not start
};

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);

// The full path of a program in the Windows system folder (System32), so that the search
// order of CreateProcessW never picks a program of the same name elsewhere.
std::wstring systemProgram(const std::wstring& relative);

// One argument quoted for the command line as CommandLineToArgvW reads it back.
std::wstring quote(const std::wstring& arg);
std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& args);

// Runs the program without a window, captures both outputs and waits at most timeoutMs;
// a program still running then is ended.
Result run(const std::wstring& program, const std::vector<std::wstring>& args, unsigned long timeoutMs);

}  // namespace win_process
