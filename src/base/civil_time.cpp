#include "base/civil_time.h"

#include <fmt/format.h>

#include "platform/services.h"

namespace qnvx::base {

CivilTime civil_time(std::uint64_t unix_seconds) {
  const auto days = static_cast<std::int64_t>(unix_seconds / 86'400);
  const auto in_day = static_cast<unsigned>(unix_seconds % 86'400);
  // Days since 1970-01-01 to a date, after Howard Hinnant's civil_from_days.
  const std::int64_t z = days + 719'468;
  const std::int64_t era = z / 146'097;
  const std::int64_t doe = z - era * 146'097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0),
          month,
          day,
          in_day / 3600,
          in_day % 3600 / 60,
          in_day % 60};
}

std::string utc_stamp_compact() {
  const CivilTime t = civil_time(platform::clock().wall_ms() / 1000);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}", t.year, t.month, t.day, t.hour, t.minute);
}

} // namespace qnvx::base
