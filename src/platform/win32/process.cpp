#include "platform/process.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <utility>

// The Windows header first: the others build on its types.
// clang-format off
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
// clang-format on

#include "platform/crash_line.h"
#include "platform/thread.h"
#include "platform/win32/wide_text.h"

namespace qnvx::platform {

void keep_from_child_processes(std::intptr_t descriptor) {
  ::SetHandleInformation(reinterpret_cast<HANDLE>(descriptor), HANDLE_FLAG_INHERIT, 0);
}

std::optional<ProcessMemory> process_memory() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(),
                            reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
    return std::nullopt;
  return ProcessMemory{counters.WorkingSetSize, counters.PeakWorkingSetSize, counters.PrivateUsage};
}

namespace {

// ntdll's query of a process's command line (information class 60, Windows 8.1 and later),
// which no header of the SDK declares: it fills a UNICODE_STRING followed by its text.
constexpr ULONG kProcessCommandLineInformation = 60;
using QueryInformationProcess = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
struct CountedText {
  USHORT length; // bytes
  USHORT maximum_length;
  wchar_t* text;
};

std::optional<std::string> command_line_of(QueryInformationProcess query, DWORD process_id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  if (!process) return std::nullopt;
  std::vector<unsigned char> buffer(4096);
  ULONG needed = 0;
  LONG status = query(process, kProcessCommandLineInformation, buffer.data(),
                      static_cast<ULONG>(buffer.size()), &needed);
  if (status < 0 && needed > buffer.size()) {
    buffer.resize(needed);
    status = query(process, kProcessCommandLineInformation, buffer.data(),
                   static_cast<ULONG>(buffer.size()), &needed);
  }
  CloseHandle(process);
  if (status < 0) return std::nullopt;
  CountedText text{};
  std::memcpy(&text, buffer.data(), sizeof text);
  if (!text.text || text.length == 0) return std::nullopt;
  return utf8_text({text.text, text.length / sizeof(wchar_t)});
}

} // namespace

std::expected<std::vector<std::string>, std::string> process_command_lines() {
  const auto query = reinterpret_cast<QueryInformationProcess>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  if (!query) return std::unexpected(std::string("no process query in ntdll"));
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return std::unexpected("no process list: " + win32_error_text(GetLastError()));
  std::vector<std::string> out;
  bool any = false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    any = true;
    // Processes come and go while the list is read, and some are not this user's: a command
    // line that cannot be read is left out.
    if (auto line = command_line_of(query, entry.th32ProcessID)) out.push_back(std::move(*line));
  }
  CloseHandle(snapshot);
  if (!any) return std::unexpected(std::string("no process listed"));
  return out;
}

namespace {

// Room for the report on the stack of a thread that overflowed its own.
constexpr ULONG kReportStackBytes = 64u << 10;
constexpr std::size_t kMaxFiles = 4;
wchar_t report_files[kMaxFiles][MAX_PATH + 1];
std::atomic<std::size_t> report_file_count = 0;

const char* exception_name(DWORD code) {
  switch (code) {
  case EXCEPTION_ACCESS_VIOLATION:
    return "access violation";
  case EXCEPTION_STACK_OVERFLOW:
    return "stack overflow";
  case EXCEPTION_ILLEGAL_INSTRUCTION:
    return "illegal instruction";
  case EXCEPTION_INT_DIVIDE_BY_ZERO:
    return "integer division by zero";
  case EXCEPTION_IN_PAGE_ERROR:
    return "in-page error";
  default:
    return "?";
  }
}

LONG WINAPI on_fatal_exception(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers ? pointers->ExceptionRecord : nullptr;
  CrashLine head;
  head.add("===== PANIC @ unix ");
  head.add_number(static_cast<unsigned long long>(std::max<time_t>(time(nullptr), 0)));
  head.add(" =====\nthread: ");
  head.add_number(GetCurrentThreadId());
  head.add("\nwhere:  address 0x");
  head.add_number(reinterpret_cast<unsigned long long>(record ? record->ExceptionAddress : nullptr),
                  16);
  head.add("\nwhat:   fatal exception 0x");
  head.add_number(record ? record->ExceptionCode : 0, 16);
  head.add(" (");
  head.add(exception_name(record ? record->ExceptionCode : 0));
  head.add(")\nbacktrace:\n");
  void* frames[64];
  const USHORT depth = CaptureStackBackTrace(0, 64, frames, nullptr);
  CrashLine trace;
  for (USHORT i = 0; i < depth && trace.len + 24 < sizeof trace.buf; ++i) {
    trace.add("0x");
    trace.add_number(reinterpret_cast<unsigned long long>(frames[i]), 16);
    trace.add("\n");
  }
  trace.add("\n");
  for (std::size_t i = 0; i < report_file_count.load(); ++i) {
    HANDLE file = CreateFileW(report_files[i], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    DWORD written = 0;
    WriteFile(file, head.buf, static_cast<DWORD>(head.len), &written, nullptr);
    WriteFile(file, trace.buf, static_cast<DWORD>(trace.len), &written, nullptr);
    CloseHandle(file);
  }
  // The system's own handling follows: the process ends with the exception's code.
  return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void use_fatal_signal_stack() {
  thread_local const bool reserved = [] {
    ULONG bytes = kReportStackBytes;
    return SetThreadStackGuarantee(&bytes) != 0;
  }();
  (void)reserved;
}

void report_fatal_signals_to(std::vector<std::filesystem::path> files) {
  use_fatal_signal_stack();
  std::size_t count = 0;
  for (const auto& f : files) {
    const std::wstring path = f.wstring();
    if (count == kMaxFiles || path.size() >= std::size(report_files[0])) continue;
    std::memcpy(report_files[count++], path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  }
  report_file_count = count;
  static bool installed = false;
  if (std::exchange(installed, true)) return;
  SetUnhandledExceptionFilter(on_fatal_exception);
}

namespace {

// The console's stop events (Ctrl+C, Ctrl+Break, the console closing, log-off, shut-down)
// stand for the stop signals. The handler only counts them and wakes the watch.
std::atomic<bool> stop_events_held = false;
std::atomic<unsigned> stop_notes = 0;

HANDLE stop_wake() {
  static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

BOOL WINAPI on_console_event(DWORD) {
  if (!stop_events_held) return FALSE;
  ++stop_notes;
  SetEvent(stop_wake());
  return TRUE;
}

} // namespace

StopSignals::StopSignals() {
  stop_notes = 0;
  stop_events_held = true;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(on_console_event, FALSE);
  stop_events_held = false;
}

StoppableThread StopSignals::watch(std::function<void()> on_signal) const {
  return spawn_thread("stop-signals", [on_signal = std::move(on_signal)](Stop stop) {
    const StopCallback wake(stop, [] { SetEvent(stop_wake()); });
    while (!stop.stop_requested()) {
      WaitForSingleObject(stop_wake(), INFINITE);
      for (unsigned notes = stop_notes.exchange(0); notes > 0 && !stop.stop_requested(); --notes)
        on_signal();
    }
  });
}

} // namespace qnvx::platform
