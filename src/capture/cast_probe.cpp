#include "capture/cast_probe.h"

namespace qnvx::capture {

void probe_skill_cast(std::uint8_t, std::span<const std::uint8_t>) {}

} // namespace qnvx::capture
