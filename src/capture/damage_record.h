// damage_record.h - one decoded hit, as the damage parser hands it to the capture store and
// the capture store to the combat store.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qnvx::capture {

// A hit's special-effect names, any texts, in their order. Up to kInPlace names live in the
// record itself, so that the usual hit (a direction, a critical, one block effect) copies
// its names without an allocation; a longer list lives whole in a vector.
class SpecialNames {
public:
  static constexpr std::size_t kInPlace = 3;

  SpecialNames() = default;
  SpecialNames(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
      push_back(name);
  }
  // Implicit, as the simulator, replay datasets and the test host hold their names so.
  SpecialNames(const std::vector<std::string>& names) {
    for (const std::string& name : names)
      push_back(name);
  }

  void push_back(std::string_view name) {
    if (size_ < kInPlace) {
      in_place_[size_].assign(name);
    } else {
      if (size_ == kInPlace) // the list moves whole, so that it stays one run of names
        more_.assign(std::make_move_iterator(in_place_.begin()),
                     std::make_move_iterator(in_place_.end()));
      more_.emplace_back(name);
    }
    ++size_;
  }

  const std::string* begin() const { return size_ > kInPlace ? more_.data() : in_place_.data(); }
  const std::string* end() const { return begin() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const std::string& front() const { return *begin(); }

  friend bool operator==(const SpecialNames& a, const SpecialNames& b) {
    return std::ranges::equal(a, b);
  }

private:
  std::array<std::string, kInPlace> in_place_;
  std::vector<std::string> more_; // every name once there are more than kInPlace
  std::size_t size_ = 0;
};

struct DamageRecord {
  SpecialNames specials; // special-effect names such as "BACK", "CRITICAL"
  std::uint64_t damage = 0;
  std::uint64_t multi_hit_damage = 0;
  std::uint32_t target_id = 0;
  std::uint32_t actor_id = 0;       // 0 when none
  std::uint32_t skill_code = 0;     // normalised by the decoder
  std::uint32_t ori_skill_code = 0; // as sent
  std::uint32_t multi_hit_count = 0;
  bool is_dot = false;      // damage over time
  bool is_critical = false; // the specials hold "CRITICAL"

  bool operator==(const DamageRecord&) const = default;
};

} // namespace qnvx::capture
