// special_counts.h - the number of hits per special-effect name ("CRITICAL", "BACK",
// "MULTIHIT" ...) of one skill's figures.
//
// The names the damage parser and the damage intake write have a slot each (the table below),
// so that a hit counts them without a text compare or an allocation; any other name (a
// multi-hit's "MULTIHIT<n>", a name from a replay or from a stored fight) goes to a small
// sorted map beside the slots. Iteration, comparison and the JSON form see one map sorted by
// name, entries whose count is 0 included: the same entries, in the same order, as a map of
// texts would hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/container/flat_map.hpp>

namespace qnvx::history {

// The names with a slot, sorted by text: the damage parser's, "MISS" and "RESIST" of hits
// without value, and the intake's multi-hit names for counts of one digit. `SpecialSlot`
// numbers them in the same order.
inline constexpr std::array<std::string_view, 23> kSlottedSpecials{
    "BACK",      "CRITICAL",      "DOUBLE",    "FRONT",        "IRON_WALL",   "MISS",
    "MULTIHIT",  "MULTIHIT1",     "MULTIHIT2", "MULTIHIT3",    "MULTIHIT4",   "MULTIHIT5",
    "MULTIHIT6", "MULTIHIT7",     "MULTIHIT8", "MULTIHIT9",    "MULTIHITDMG", "PARRY",
    "PERFECT",   "PERFECT_BLOCK", "RESIST",    "SHIELD_BLOCK", "SMITE"};
enum class SpecialSlot : std::uint8_t {
  back,
  critical,
  double_hit,
  front,
  iron_wall,
  miss,
  multi_hit,
  multi_hit_1, // "MULTIHIT1"; the next eight slots "MULTIHIT2" to "MULTIHIT9"
  multi_hit_damage = multi_hit_1 + 9,
  parry,
  perfect,
  perfect_block,
  resist,
  shield_block,
  smite,
};

// The slot of a name; none for a name without one.
std::optional<SpecialSlot> special_slot(std::string_view name);
// The slot of "MULTIHIT<count>"; none for a count of 0 or of more than one digit.
inline std::optional<SpecialSlot> multi_hit_slot(std::uint32_t count) {
  if (count == 0 || count > 9) return std::nullopt;
  return static_cast<SpecialSlot>(static_cast<std::uint32_t>(SpecialSlot::multi_hit_1) + count - 1);
}

class SpecialCounts {
  using Others = boost::container::flat_map<std::string, std::uint32_t, std::less<>>;

public:
  using key_type = std::string;
  using mapped_type = std::uint32_t;
  using value_type = std::pair<std::string_view, std::uint32_t>;

  // Walks the slots that have an entry and the other names together, in the order of the names.
  class const_iterator {
  public:
    using value_type = SpecialCounts::value_type;
    using difference_type = std::ptrdiff_t;

    const_iterator() = default;
    value_type operator*() const;
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator&) const = default;

  private:
    friend class SpecialCounts;
    const_iterator(const SpecialCounts* counts, std::size_t slot, Others::const_iterator other);
    bool slot_first() const;

    const SpecialCounts* counts_ = nullptr;
    std::size_t slot_ = kSlottedSpecials.size(); // the next slot with an entry
    Others::const_iterator other_;
  };

  SpecialCounts() = default;
  SpecialCounts(std::initializer_list<value_type> entries);

  // The count of a name, an entry of 0 made first when there is none.
  std::uint32_t& operator[](SpecialSlot slot) {
    const auto n = static_cast<std::size_t>(slot);
    present_ |= 1U << n;
    return slots_[n];
  }
  std::uint32_t& operator[](std::string_view name);
  void insert_or_assign(std::string_view name, std::uint32_t count) { (*this)[name] = count; }
  // Adds each count of `other` to the count of the same name.
  void add(const SpecialCounts& other);

  std::size_t size() const;
  bool empty() const { return present_ == 0 && others_.empty(); }
  const_iterator begin() const;
  const_iterator end() const { return {this, kSlottedSpecials.size(), others_.end()}; }

  bool operator==(const SpecialCounts&) const = default;

private:
  std::array<std::uint32_t, kSlottedSpecials.size()> slots_{}; // 0 while absent
  std::uint32_t present_ = 0;                                  // bit n: slot n has an entry
  Others others_;                                              // never a slotted name
};

} // namespace qnvx::history
