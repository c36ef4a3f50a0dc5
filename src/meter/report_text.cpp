#include "meter/report_text.h"

#include <cmath>
#include <cstdint>
#include <map>

#include <fmt/format.h>

#include "base/utf8.h"
#include "platform/unicode_classes.h"

namespace qnvx::meter {
namespace {

constexpr std::string_view kHeader = "DOda";
constexpr std::string_view kNoData = "（暂无输出数据）";
constexpr std::string_view kEllipsis = "…";
constexpr std::size_t kLongestText = 100;
// The cut line: one character shorter than the limit of the whole one.
constexpr std::size_t kLongestCutText = 99;
constexpr std::size_t kPrefixLength = 2;
constexpr std::size_t kSharedPrefixLabelLength = 3;

std::string utf8_of(const std::u32string& characters) {
  std::string out;
  for (const char32_t c : characters)
    base::append_utf8(out, c);
  return out;
}

// The characters of the row's display name, white space (Unicode's White_Space) left out
// wherever it stands.
std::u32string label_characters(const PlayerOverviewStat& row) {
  const std::string name =
      row.actor_name.empty() ? "玩家#" + std::to_string(row.actor_id) : row.actor_name;
  std::u32string out;
  for (const char32_t c : base::utf8_code_points(name))
    if (!platform::is_white_space(c)) out.push_back(c);
  return out;
}

struct ReportEntry {
  std::string text;
  std::size_t length = 0; // characters
};

std::vector<ReportEntry> entries_of(const std::vector<PlayerOverviewStat>& rows) {
  std::vector<std::u32string> labels;
  std::map<std::u32string, std::size_t> prefix_count;
  for (const PlayerOverviewStat& row : rows) {
    labels.push_back(label_characters(row));
    ++prefix_count[labels.back().substr(0, kPrefixLength)];
  }
  std::vector<ReportEntry> entries;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::u32string& characters = labels[i];
    const bool shared = prefix_count[characters.substr(0, kPrefixLength)] > 1;
    const std::u32string label = characters.substr(
        0, shared && characters.size() > kPrefixLength ? kSharedPrefixLabelLength : kPrefixLength);
    ReportEntry entry{utf8_of(label) + format_report_number(rows[i].dps)};
    entry.length = report_text_length(entry.text);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// A value from 0 to 10,000 to the nearest whole number.
std::uint64_t rounded(double value) {
  return static_cast<std::uint64_t>(std::round(value));
}

} // namespace

std::string format_report_number(double value) {
  // Infinity is no figure either: "inf亿" would go to the chat.
  if (!(value > 0) || !std::isfinite(value)) return "--";
  if (value >= 100'000'000) return fmt::format("{:.2f}亿", value / 100'000'000);
  // Halves away from zero; 99,995,000 gives 10000万, with no carry into 亿.
  if (value >= 10'000) return fmt::format("{}万", rounded(value / 10'000));
  if (value >= 1'000) return fmt::format("{:.1f}k", value / 1'000);
  return fmt::format("{}", rounded(value));
}

std::string build_report_text(const std::vector<PlayerOverviewStat>& rows) {
  std::string text(kHeader);
  if (rows.empty()) return text + " " + std::string(kNoData);
  const std::vector<ReportEntry> entries = entries_of(rows);
  std::size_t length = kHeader.size();
  for (const ReportEntry& entry : entries)
    length += 1 + entry.length;
  if (length <= kLongestText) {
    for (const ReportEntry& entry : entries)
      text += " " + entry.text;
    return text;
  }
  std::size_t cut_length = kHeader.size();
  std::size_t kept = 0;
  for (const ReportEntry& entry : entries) {
    // The entry with its space, then the space and the ellipsis after it.
    if (cut_length + 1 + entry.length + 2 > kLongestCutText) break;
    cut_length += 1 + entry.length;
    text += " " + entry.text;
    ++kept;
  }
  if (kept > 0) text += " " + std::string(kEllipsis);
  return text;
}

std::size_t report_text_length(std::string_view text) {
  return base::utf8_code_points(text).size();
}

} // namespace qnvx::meter
