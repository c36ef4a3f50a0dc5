// seams.h - a record of the calls that reach subsystems which are not built yet.
//
// Such a subsystem's entry points do the least that works and note their call here, so that
// tests can see that start-up and the other callers reach them, in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qnvx::base {

void note_seam(std::string_view name);
// The names noted so far, oldest first.
std::vector<std::string> noted_seams();

} // namespace qnvx::base
