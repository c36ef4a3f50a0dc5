// status.h - the result of an operation that gives no value but can fail.
#pragma once

#include <expected>
#include <string>

namespace qnvx {

// Errors are values: an operation that can fail returns its error text.
using Status = std::expected<void, std::string>;

inline Status fail(std::string text) {
  return std::unexpected(std::move(text));
}

} // namespace qnvx
