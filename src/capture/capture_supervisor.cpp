#include "capture/capture_supervisor.h"

#include "app/seams.h"

namespace qnvx::capture {

void capture_supervisor() {
  app::note_seam("capture_supervisor");
}

} // namespace qnvx::capture
