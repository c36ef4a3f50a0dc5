#include "sense/sense_windows.h"

#include "app/seams.h"

namespace qnvx::sense {

void sense_auto_open(platform::AppShell&, std::vector<std::string> labels) {
  std::string noted = "sense_auto_open";
  for (const auto& label : labels)
    noted += " " + label;
  app::note_seam(noted);
}

} // namespace qnvx::sense
