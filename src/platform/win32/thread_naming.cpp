#include "platform/thread_naming.h"

#include <string_view>

#include <windows.h>

#include "platform/thread.h"
#include "platform/win32/wide_text.h"

namespace qnvx::platform {
namespace {

// Windows 10 1607 and later; looked up at run time, as MinGW's import library lacks it.
using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetDescription set_description() {
  static const auto call = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  return call;
}

} // namespace

// Windows keeps a thread's whole name.
std::string system_thread_name(std::string_view name) {
  return std::string(name);
}

std::string current_thread_name() {
  char buf[256] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

// The thread library keeps the name for current_thread_name; the system's description is
// what debuggers and crash reports show.
void set_system_thread_name(pthread_t thread, const std::string& system_name) {
  pthread_setname_np(thread, system_name.c_str());
  if (const SetDescription call = set_description())
    call(static_cast<HANDLE>(pthread_gethandle(thread)), wide_text(system_name).c_str());
}

} // namespace qnvx::platform
