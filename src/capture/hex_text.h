// hex_text.h - bytes as text in the decoders' log lines: two upper-case hex digits per byte
// ("0A", "FF"), and those joined by single spaces ("0A FF 38"); and hand-typed hex read back
// into bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qnvx::capture {

std::vector<std::string> hex_byte_list(std::span<const std::uint8_t> bytes);
std::string hex_spaced(std::span<const std::uint8_t> bytes);
// The same appended to `text`, with no text of its own in between.
void append_hex_spaced(std::string& text, std::span<const std::uint8_t> bytes);
// The first `max_bytes` of `bytes` (all of them when there are fewer).
std::string hex_spaced(std::span<const std::uint8_t> bytes, std::size_t max_bytes);

// The bytes of `text` split at white space: each piece that is a hexadecimal number of at
// most FF (either case, leading zeros allowed, after at most one plus sign) gives one byte;
// other pieces are skipped.
std::vector<std::uint8_t> hex_bytes_of_text(std::string_view text);

} // namespace qnvx::capture
