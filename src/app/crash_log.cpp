#include "app/crash_log.h"

#include "app/seams.h"

namespace qnvx::app {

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
