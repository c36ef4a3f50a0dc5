#include "platform/thread_naming.h"

#include <string_view>

#include <windows.h>

#include "platform/thread.h"
#include "platform/win32/wide_text.h"

namespace qnvx::platform {
namespace {

// Windows 10 1607 and later; looked up at run time, as MinGW's import library lacks them.
using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
// ntdll's walk over a process's threads (Windows Vista and later; not in the import library).
using NextThread = LONG(NTAPI*)(HANDLE process, HANDLE thread, ACCESS_MASK access, ULONG attributes,
                                ULONG flags, PHANDLE next);

template <class Call> Call system_call(const wchar_t* module, const char* name) {
  return reinterpret_cast<Call>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(module), name)));
}

SetDescription set_description() {
  static const auto call = system_call<SetDescription>(L"kernel32.dll", "SetThreadDescription");
  return call;
}

GetDescription get_description() {
  static const auto call = system_call<GetDescription>(L"kernel32.dll", "GetThreadDescription");
  return call;
}

NextThread next_thread() {
  static const auto call = system_call<NextThread>(L"ntdll.dll", "NtGetNextThread");
  return call;
}

std::string description_of(HANDLE thread, GetDescription get) {
  std::string name;
  PWSTR description = nullptr;
  if (SUCCEEDED(get(thread, &description)) && description) {
    name = utf8_text(description);
    LocalFree(description);
  }
  return name;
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

// The process's own threads, handle by handle: Toolhelp's snapshot would list every thread of
// the system, which costs milliseconds a call under Wine, where tests count threads in loops.
std::vector<std::string> process_thread_names() {
  std::vector<std::string> names;
  const GetDescription get = get_description();
  const NextThread next = next_thread();
  if (!get || !next) return names;
  HANDLE thread = nullptr;
  for (;;) {
    HANDLE following = nullptr;
    const LONG status =
        next(GetCurrentProcess(), thread, THREAD_QUERY_LIMITED_INFORMATION, 0, 0, &following);
    if (thread) CloseHandle(thread);
    if (status != 0) break; // no thread after this one
    thread = following;
    names.push_back(description_of(thread, get));
  }
  return names;
}

} // namespace qnvx::platform
