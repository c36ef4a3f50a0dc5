// report_text.h - the fight report text: one line that a player pastes into the party chat,
// the header "DOda" and per row of the shown target a short label and the damage per second.
//
//   剑星12万 剑魂8.5k 守护3000
// A label is the row's name without white space, cut to its first two characters, or to three
// when another row's label starts with the same two (so 天使甲 and 天使乙 stay apart); an
// unnamed row is named "玩家#" and its id. The line holds at most 100 characters (code points);
// a longer one keeps the leading entries that fit in 99 with " …" after them, and an entry
// that does not fit ends the cut there. None of this fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "meter/snapshot_records.h"

namespace qnvx::meter {

// Numbers of an entry: "--" for none (0, negative, NaN), then 1.50亿, 12万, 1.5k or 999.
std::string format_report_number(double value);
// The line of the rows, in their order; the header with "（暂无输出数据）" for no rows.
std::string build_report_text(const std::vector<PlayerOverviewStat>& rows);
// The number of characters (code points) of a text, as the line's limits count them.
std::size_t report_text_length(std::string_view text);

} // namespace qnvx::meter
