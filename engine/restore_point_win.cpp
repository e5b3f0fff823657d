#include "engine/restore_point.h"

// After our own headers: <windows.h> defines macros named like some of our
// constants.
#include <windows.h>

#include <stdexcept>
#include <string>

namespace vantrel {

bool system_restore_call(const RPInfo& info, SMStatus& status) {
  // Only the system folder: a srclient.dll planted beside the executable or
  // in the working folder must never be loaded into an elevated process.
  HMODULE lib = LoadLibraryExW(L"srclient.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!lib) {
    throw std::runtime_error("cannot load srclient.dll (error " + std::to_string(GetLastError()) +
                             ")");
  }
  using SetRestorePointW = BOOL(WINAPI*)(RPInfo*, SMStatus*);
  FARPROC proc = GetProcAddress(lib, "SRSetRestorePointW");
  if (!proc) {
    DWORD err = GetLastError();
    FreeLibrary(lib);
    throw std::runtime_error("srclient.dll has no SRSetRestorePointW (error " +
                             std::to_string(err) + ")");
  }
  auto fn = reinterpret_cast<SetRestorePointW>(reinterpret_cast<void (*)()>(proc));
  RPInfo copy = info;
  BOOL accepted = fn(&copy, &status);
  FreeLibrary(lib);
  return accepted != FALSE;
}

}  // namespace vantrel
