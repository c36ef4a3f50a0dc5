#include "app/crash_log.h"

#include <string>

#include "app/seams.h"

namespace qnvx::app {

void append_crash_log(std::string_view text) {
  note_seam("append_crash_log " + std::string(text));
}

void install_panic_hook() {
  note_seam("install_panic_hook");
}
void start_crash_self_test() {
  note_seam("start_crash_self_test");
}
void start_memwatch() {
  note_seam("start_memwatch");
}

void write_memwatch_header() {
  note_seam("write_memwatch_header");
}

} // namespace qnvx::app
