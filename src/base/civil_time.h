// civil_time.h - Unix seconds as a date and time of the proleptic Gregorian calendar.
#pragma once

#include <cstdint>
#include <string>

namespace qnvx::base {

struct CivilTime {
  std::int64_t year = 1970;
  unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// No time zone is applied: UTC for Unix seconds.
CivilTime civil_time(std::uint64_t unix_seconds);

// The current UTC time as "YYYYMMDD-HHMM".
std::string utc_stamp_compact();

} // namespace qnvx::base
