/*
 * Turns the kinds of failure a command meets into CommandError records, and those into JSON text.
 * Each builder copies the code and reduces its source to a text detail, except error_key, which
 * leaves the detail absent. Reply::error uses the serializer for the body of a failed call.
 */
#include "core/errors.h"

#include <nlohmann/json.hpp>

#include "core/http_error.h"

namespace tesk::core {

CommandError error_key(std::string_view code) { return {std::string(code), std::nullopt}; }

CommandError error_text(std::string_view code, std::string_view detail) {
  return {std::string(code), std::string(detail)};
}

CommandError error_string(std::string_view code, std::string&& detail) {
  return {std::string(code), std::move(detail)};
}

CommandError error_number(std::string_view code, std::uint64_t number) {
  return {std::string(code), std::to_string(number)};
}

// Keeps only the message text; the error's number and category are dropped.
CommandError error_io(std::string_view code, const std::error_code& error) {
  return {std::string(code), error.message()};
}

CommandError error_http(std::string_view code, const HttpError& error) { return {std::string(code), error.describe()}; }

CommandError error_json(std::string_view code, const JsonError& error) {
  return {std::string(code), error.description};
}

CommandError error_open(std::string_view code, const OpenError& error) {
  return {std::string(code), error.description};
}

CommandError error_task(std::string_view code, const TaskError& error) {
  return {std::string(code), error.description};
}

std::string serialize_command_error(const CommandError& error) {
  nlohmann::ordered_json value;
  value["code"] = error.code;
  // The key is present even without a detail: {"code":"unknown","detail":null}. An empty detail
  // stays "", distinct from null.
  value["detail"] = error.detail ? nlohmann::ordered_json(*error.detail) : nlohmann::ordered_json(nullptr);
  // Details can quote bytes from the outside world; never let a stray byte stop the reply.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tesk::core
