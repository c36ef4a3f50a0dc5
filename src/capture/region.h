// region.h - which game service (KR, TW or worldwide) the traffic belongs to.
#pragma once

#include <optional>
#include <string>

namespace qnvx::capture {

// Decides the region from the setting region_override, else from the game's command line.
void decide_region(const std::optional<std::string>& region_override);

} // namespace qnvx::capture
