#include "history/special_counts.h"

#include <algorithm>
#include <bit>

namespace qnvx::history {
namespace {

static_assert(std::ranges::is_sorted(kSlottedSpecials));
static_assert(kSlottedSpecials.size() == static_cast<std::size_t>(SpecialSlot::smite) + 1);
static_assert(kSlottedSpecials.size() <= 32, "the present bits are 32");
static_assert(kSlottedSpecials[static_cast<std::size_t>(SpecialSlot::multi_hit_1)] == "MULTIHIT1");
static_assert(kSlottedSpecials[static_cast<std::size_t>(SpecialSlot::multi_hit_damage)] ==
              "MULTIHITDMG");

// The first slot from `n` on that has an entry; the slot count when none has.
std::size_t next_present(std::uint32_t present, std::size_t n) {
  if (n >= kSlottedSpecials.size()) return kSlottedSpecials.size();
  const std::uint32_t from = present >> n;
  return from == 0 ? kSlottedSpecials.size() : n + static_cast<std::size_t>(std::countr_zero(from));
}

// The slotted names differ in their length or in their last letter's low five bits, so these
// two pick the one name a text can be; one compare tells whether it is.
constexpr std::size_t kLongestSlotted =
    std::ranges::max(kSlottedSpecials, {}, &std::string_view::size).size();
using SlotsByShape = std::array<std::array<std::uint8_t, 32>, kLongestSlotted + 1>; // slot + 1

constexpr std::size_t shape_column(std::string_view name) {
  return static_cast<std::uint8_t>(name.back()) & 31U;
}

constexpr SlotsByShape slots_by_shape() {
  SlotsByShape table{};
  for (std::size_t n = 0; n < kSlottedSpecials.size(); ++n) {
    const std::string_view name = kSlottedSpecials[n];
    std::uint8_t& cell = table.at(name.size()).at(shape_column(name));
    if (cell != 0) throw "two slotted names of one shape"; // stops the constant evaluation
    cell = static_cast<std::uint8_t>(n + 1);
  }
  return table;
}
constexpr SlotsByShape kSlotsByShape = slots_by_shape();

} // namespace

std::optional<SpecialSlot> special_slot(std::string_view name) {
  if (name.empty() || name.size() > kLongestSlotted) return std::nullopt;
  const std::uint8_t cell = kSlotsByShape[name.size()][shape_column(name)];
  if (cell == 0 || kSlottedSpecials[cell - 1U] != name) return std::nullopt;
  return static_cast<SpecialSlot>(cell - 1U);
}

SpecialCounts::SpecialCounts(std::initializer_list<value_type> entries) {
  for (const auto& [name, count] : entries)
    (*this)[name] = count;
}

std::uint32_t& SpecialCounts::operator[](std::string_view name) {
  if (const auto slot = special_slot(name)) return (*this)[*slot];
  auto at = others_.lower_bound(name);
  if (at == others_.end() || at->first != name) at = others_.emplace_hint(at, name, 0);
  return at->second;
}

void SpecialCounts::add(const SpecialCounts& other) {
  present_ |= other.present_;
  for (std::size_t n = 0; n < slots_.size(); ++n)
    slots_[n] += other.slots_[n];
  // Both are sorted, so each name is looked for just after the previous one.
  auto hint = others_.begin();
  for (const auto& [name, count] : other.others_) {
    hint = others_.try_emplace(hint, name, 0);
    hint->second += count;
    ++hint;
  }
}

std::size_t SpecialCounts::size() const {
  return static_cast<std::size_t>(std::popcount(present_)) + others_.size();
}

SpecialCounts::const_iterator SpecialCounts::begin() const {
  return {this, next_present(present_, 0), others_.begin()};
}

SpecialCounts::const_iterator::const_iterator(const SpecialCounts* counts, std::size_t slot,
                                              Others::const_iterator other)
    : counts_(counts), slot_(slot), other_(other) {}

bool SpecialCounts::const_iterator::slot_first() const {
  if (slot_ == kSlottedSpecials.size()) return false;
  return other_ == counts_->others_.end() || kSlottedSpecials[slot_] < other_->first;
}

SpecialCounts::value_type SpecialCounts::const_iterator::operator*() const {
  if (slot_first()) return {kSlottedSpecials[slot_], counts_->slots_[slot_]};
  return {other_->first, other_->second};
}

SpecialCounts::const_iterator& SpecialCounts::const_iterator::operator++() {
  if (slot_first()) {
    slot_ = next_present(counts_->present_, slot_ + 1);
  } else {
    ++other_;
  }
  return *this;
}

} // namespace qnvx::history
