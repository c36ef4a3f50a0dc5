// locale.h - the user's display language.
#pragma once

#include <cstdint>

namespace qnvx::platform {

class Locale {
public:
  virtual ~Locale() = default;
  // The display-language identifier of the user (a Windows LANGID: primary language in the
  // low 10 bits, sub-language above). On Linux it is mapped from the locale variables.
  virtual std::uint16_t ui_language_id() const = 0;
};

} // namespace qnvx::platform
