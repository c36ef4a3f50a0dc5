#pragma once
// One line of a crash report, built without allocation or locale: what runs in a fatal-signal
// or fatal-exception handler cannot trust the heap.

#include <cstddef>

namespace qnvx::platform {

struct CrashLine {
  char buf[512];
  std::size_t len = 0;
  void add(const char* s) {
    while (*s && len < sizeof buf)
      buf[len++] = *s++;
  }
  void add_number(unsigned long long v, int base = 10) {
    char digits[32];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v % base];
      v /= base;
    } while (v && n < 32);
    while (n)
      buf[len < sizeof buf ? len++ : len - 1] = digits[--n];
  }
};

} // namespace qnvx::platform
