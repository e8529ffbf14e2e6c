// The scene's end time as a date-time text. The pieces are used as written,
// without range checks (a month of 14 rolls over), but the arithmetic runs in
// 128 bits and the result saturates, so no text overflows.

#include <charconv>
#include <cmath>
#include <limits>

#include "community/scene/scene_info.h"

namespace tesk::community {
namespace {

__extension__ typedef __int128 Wide;

// A decimal integer with an optional sign, all of the text.
std::optional<std::int64_t> parse_integer(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A decimal number that may have a fraction, all of the text.
std::optional<double> parse_seconds(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The piece before the next separator, taken off the text; none at its end.
std::optional<std::string_view> take_piece(std::string_view& text, char separator, bool& done) {
  if (done) return std::nullopt;
  const auto end = text.find(separator);
  const std::string_view piece = text.substr(0, end);
  if (end == std::string_view::npos) {
    done = true;
  } else {
    text.remove_prefix(end + 1);
  }
  return piece;
}

Wide floor_div(Wide a, Wide b) {
  Wide quotient = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --quotient;
  return quotient;
}

Wide modulo(Wide a, Wide b) {
  const Wide rest = a % b;
  return rest < 0 ? rest + b : rest;
}

// Days from 1970-01-01 in the proleptic Gregorian calendar.
Wide days_from_civil(Wide year, Wide month, Wide day) {
  const Wide y = month < 3 ? year - 1 : year;
  const Wide era = floor_div(y, 400);
  const Wide yoe = y - era * 400;
  const Wide m = modulo(month + 9, 12);
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + (153 * m + 2) / 5 + day - 1 - 719468;
}

}  // namespace

std::optional<std::uint64_t> parse_ends_at(std::string_view text) {
  const auto t = text.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  std::string_view date = text.substr(0, t);
  std::string_view rest = text.substr(t + 1);

  bool date_done = false;
  const auto year_text = take_piece(date, '-', date_done);
  const auto month_text = take_piece(date, '-', date_done);
  const auto day_text = take_piece(date, '-', date_done);
  if (!year_text || !month_text || !day_text) return std::nullopt;
  const auto year = parse_integer(*year_text);
  const auto month = parse_integer(*month_text);
  const auto day = parse_integer(*day_text);
  if (!year || !month || !day) return std::nullopt;

  Wide adjustment = 0;
  std::string_view time = rest;
  if (rest.ends_with('Z')) {
    time = rest.substr(0, rest.size() - 1);
  } else if (const auto sign = rest.find_last_of("+-"); sign != std::string_view::npos) {
    time = rest.substr(0, sign);
    const std::string_view zone = rest.substr(sign + 1);
    const auto colon = zone.find(':');
    const auto hours = parse_integer(zone.substr(0, colon));
    const auto minutes =
        colon == std::string_view::npos ? std::optional<std::int64_t>(0) : parse_integer(zone.substr(colon + 1));
    if (!hours || !minutes) return std::nullopt;
    const Wide offset = Wide(*hours) * 60 + *minutes;
    adjustment = rest[sign] == '+' ? -offset : offset;
  }

  bool time_done = false;
  const auto hour_text = take_piece(time, ':', time_done);
  const auto minute_text = take_piece(time, ':', time_done);
  if (!hour_text || !minute_text) return std::nullopt;
  const auto seconds_text = take_piece(time, ':', time_done);
  const auto hour = parse_integer(*hour_text);
  const auto minute = parse_integer(*minute_text);
  const auto seconds = seconds_text ? parse_seconds(*seconds_text) : std::optional<double>(0.0);
  if (!hour || !minute || !seconds) return std::nullopt;

  const Wide days = days_from_civil(*year, *month, *day);
  const Wide whole = days * 86400 + Wide(*hour) * 3600 + (Wide(*minute) + adjustment) * 60;
  const double milliseconds = (static_cast<double>(whole) + *seconds) * 1000.0;
  if (std::isnan(milliseconds) || milliseconds < 0) return std::nullopt;
  // 2^64 is exact as a double; everything from it on saturates.
  constexpr double kLimit = 18446744073709551616.0;
  if (milliseconds >= kLimit) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(milliseconds);
}

}  // namespace tesk::community
