// name_key.h - the comparison key of character names.
#pragma once

#include <string>
#include <string_view>

namespace qnvx::capture {

// The key two spellings of one nickname share: white space, control, zero-width and symbol
// characters dropped, full-width ASCII folded; letters, digits and CJK characters kept.
std::string normalize_name_key(std::string_view name);

} // namespace qnvx::capture
