#include "platform/thread_naming.h"

#include <string_view>

// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include "platform/thread.h"
#include "platform/win32/wide_text.h"

namespace qnvx::platform {
namespace {

// Windows 10 1607 and later; looked up at run time, as MinGW's import library lacks them.
using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

template <class Call> Call kernel_call(const char* name) {
  return reinterpret_cast<Call>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

SetDescription set_description() {
  static const auto call = kernel_call<SetDescription>("SetThreadDescription");
  return call;
}

GetDescription get_description() {
  static const auto call = kernel_call<GetDescription>("GetThreadDescription");
  return call;
}

std::string description_of(DWORD thread_id, GetDescription get) {
  HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, thread_id);
  if (!thread) return {};
  std::string name;
  PWSTR description = nullptr;
  if (SUCCEEDED(get(thread, &description)) && description) {
    name = utf8_text(description);
    LocalFree(description);
  }
  CloseHandle(thread);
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

std::vector<std::string> process_thread_names() {
  std::vector<std::string> names;
  const GetDescription get = get_description();
  if (!get) return names;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return names;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  const DWORD process = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == process)
      names.push_back(description_of(entry.th32ThreadID, get));
  }
  CloseHandle(snapshot);
  return names;
}

} // namespace qnvx::platform
