// Windows data protection through crypt32 and kernel32, loaded on first need.
#include <windows.h>
#include <wincrypt.h>

#include <cstring>
#include <vector>

#include "platform/bao_ve_du_lieu.h"

namespace {

using ProtectFn = BOOL(WINAPI*)(DATA_BLOB*, LPCWSTR, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD,
                                DATA_BLOB*);
using UnprotectFn = BOOL(WINAPI*)(DATA_BLOB*, LPWSTR*, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD,
                                  DATA_BLOB*);
using LocalFreeFn = HLOCAL(WINAPI*)(HLOCAL);

// CryptProtectData stores this text with the sealed data; call does not ask for it when unsealing.
const wchar_t kDescription[] = L"POS Mabrel - device token";

// The three functions are looked up at run time; a null member has not been found yet.
struct Libraries {
  HMODULE crypt32 = nullptr;
  HMODULE kernel32 = nullptr;
  ProtectFn protect = nullptr;
  UnprotectFn unprotect = nullptr;
  LocalFreeFn localFree = nullptr;
};

// Both libraries stay loaded for the rest of the run.
Libraries* libraries() {
  // Static, so what was found is kept between calls, while anything still null is tried again next
  // time. The caller gets a pointer only when all three functions are there.
  static Libraries libs;
  if (!libs.crypt32) libs.crypt32 = LoadLibraryW(L"crypt32.dll");
  if (!libs.kernel32) libs.kernel32 = LoadLibraryW(L"kernel32.dll");
  if (!libs.crypt32 || !libs.kernel32) return nullptr;
  if (!libs.protect)
    libs.protect = reinterpret_cast<ProtectFn>(reinterpret_cast<void*>(GetProcAddress(libs.crypt32, "CryptProtectData")));
  if (!libs.unprotect)
    libs.unprotect =
        reinterpret_cast<UnprotectFn>(reinterpret_cast<void*>(GetProcAddress(libs.crypt32, "CryptUnprotectData")));
  if (!libs.localFree)
    libs.localFree = reinterpret_cast<LocalFreeFn>(reinterpret_cast<void*>(GetProcAddress(libs.kernel32, "LocalFree")));
  if (!libs.protect || !libs.unprotect || !libs.localFree) return nullptr;
  return &libs;
}

// Seals or unseals in one place, as both directions share the buffers and the clean-up. Empty
// input, a missing library and a refusal by Windows all give none.
std::optional<std::string> call(const std::string& input, bool protect) {
  if (input.empty()) return std::nullopt;
  Libraries* libs = libraries();
  if (!libs) return std::nullopt;
  // A copy, because DATA_BLOB takes a pointer to writable bytes.
  std::vector<BYTE> buffer(input.size(), 0);
  std::memcpy(buffer.data(), input.data(), input.size());
  DATA_BLOB in{};
  in.cbData = static_cast<DWORD>(buffer.size());
  in.pbData = buffer.data();
  DATA_BLOB out{};
  BOOL ok = FALSE;
  // Flags 0 bind the sealed data to the signed-on Windows user; another account cannot open it.
  if (protect) ok = libs->protect(&in, kDescription, nullptr, nullptr, nullptr, 0, &out);
  else ok = libs->unprotect(&in, nullptr, nullptr, nullptr, nullptr, 0, &out);
  std::optional<std::string> result;
  if (ok && out.cbData != 0 && out.pbData)
    result = std::string(reinterpret_cast<const char*>(out.pbData), out.cbData);
  // Windows allocates the output, and the caller has to release it with LocalFree, after result
  // has copied the bytes.
  if (out.pbData) libs->localFree(out.pbData);
  // When sealing, this copy holds the plain text; SecureZeroMemory is not optimised away as a
  // plain memset could be.
  SecureZeroMemory(buffer.data(), buffer.size());
  return result;
}

}  // namespace

namespace bao_ve_du_lieu {

std::optional<std::string> bocBytes(const std::string& plain) { return call(plain, true); }

std::optional<std::string> moBytes(const std::string& sealed) { return call(sealed, false); }

}  // namespace bao_ve_du_lieu
