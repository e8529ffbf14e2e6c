#pragma once
// The one failure record of every command: a message key for the page's text
// tables and an optional English detail that fills the message's "{0}".

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tesk::core {

struct CommandError {
  std::string code;
  std::optional<std::string> detail;

  friend bool operator==(const CommandError&, const CommandError&) = default;
};

template <class T>
using Result = std::expected<T, CommandError>;

struct HttpError;  // core/http_error.h

// Descriptions handed over by other components; each carries the text that
// becomes the detail.
struct JsonError {
  std::string description;
};
struct OpenError {
  std::string description;
};
struct TaskError {
  std::string description;
};

[[nodiscard]] CommandError error_key(std::string_view code);
[[nodiscard]] CommandError error_text(std::string_view code, std::string_view detail);
[[nodiscard]] CommandError error_string(std::string_view code, std::string&& detail);
[[nodiscard]] CommandError error_number(std::string_view code, std::uint64_t number);
[[nodiscard]] CommandError error_io(std::string_view code, const std::error_code& error);
[[nodiscard]] CommandError error_http(std::string_view code, const HttpError& error);
[[nodiscard]] CommandError error_json(std::string_view code, const JsonError& error);
[[nodiscard]] CommandError error_open(std::string_view code, const OpenError& error);
[[nodiscard]] CommandError error_task(std::string_view code, const TaskError& error);

// {"code": ..., "detail": ... | null}, compact, keys in this order.
[[nodiscard]] std::string serialize_command_error(const CommandError& error);

}  // namespace tesk::core
