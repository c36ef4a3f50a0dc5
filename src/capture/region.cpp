#include "capture/region.h"

#include "app/seams.h"

namespace qnvx::capture {

void decide_region(const std::optional<std::string>&) {
  app::note_seam("decide_region");
}

} // namespace qnvx::capture
