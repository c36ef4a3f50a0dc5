#include "capture/name_key.h"

namespace qnvx::capture {

// The Unicode rules are not built yet: a nickname is its own key, so names compare byte for
// byte.
std::string normalize_name_key(std::string_view name) {
  return std::string(name);
}

} // namespace qnvx::capture
