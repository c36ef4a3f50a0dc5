#include "meter/job_classes.h"

namespace qnvx::meter {
namespace {

struct JobClass {
  std::uint32_t first_job;
  std::uint32_t last_job;
  std::string_view class_key;
};

constexpr JobClass kJobClasses[] = {
    {5, 8, "gladiator"},  {9, 12, "templar"},       {13, 16, "ranger"},
    {17, 20, "assassin"}, {21, 24, "elementalist"}, {25, 28, "sorcerer"},
    {29, 32, "cleric"},   {33, 36, "chanter"},      {45, 48, "fighter"},
};

} // namespace

std::optional<std::string_view> class_key_for_job(std::uint32_t job) {
  for (const JobClass& c : kJobClasses)
    if (c.first_job <= job && job <= c.last_job) return c.class_key;
  return std::nullopt;
}

} // namespace qnvx::meter
