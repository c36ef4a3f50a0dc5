// hex_text.h - bytes as text in the decoders' log lines: two upper-case hex digits per byte,
// joined by single spaces ("0A FF 38").
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qnvx::capture {

std::string hex_spaced(std::span<const std::uint8_t> bytes);
// The first `max_bytes` of `bytes` (all of them when there are fewer).
std::string hex_spaced(std::span<const std::uint8_t> bytes, std::size_t max_bytes);

} // namespace qnvx::capture
