#include "platform/packet_source.h"

namespace qnvx::platform {

std::string os_error_form(const DriverError& error) {
  if (!error.code) return error.text;
  return error.text + " (os error " + std::to_string(*error.code) + ")";
}

} // namespace qnvx::platform
