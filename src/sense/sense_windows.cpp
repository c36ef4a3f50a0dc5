#include "sense/sense_windows.h"

#include "base/seams.h"

namespace qnvx::sense {

void sense_auto_open(platform::AppShell&, std::vector<std::string> labels) {
  std::string noted = "sense_auto_open";
  for (const auto& label : labels)
    noted += " " + label;
  base::note_seam(noted);
}

} // namespace qnvx::sense
