/*
 * Checks how command errors become JSON text, how the helpers fill an error from a number, a
 * string, a system error, a task error or an HTTP error, and how a response body is parsed. Bad
 * input does not fail here: broken UTF-8 is replaced and a body that is not JSON becomes null.
 */
#include "core/errors.h"

#include <gtest/gtest.h>

#include "core/http_error.h"
#include "core/json_body.h"

namespace tesk::core {
namespace {

TEST(CommandErrorTest, SerializesCodeThenDetailWithNullWhenAbsent) {
  EXPECT_EQ(serialize_command_error(error_key("open.failed")), R"({"code":"open.failed","detail":null})");
  EXPECT_EQ(serialize_command_error(error_text("config.saveFailed", "disk \"full\"\n")),
            R"({"code":"config.saveFailed","detail":"disk \"full\"\n"})");
}

TEST(CommandErrorTest, ConstructorsFillTheDetail) {
  EXPECT_EQ(error_number("cape.rateLimited", 60).detail, "60");
  EXPECT_EQ(error_number("cape.rateLimited", 0).detail, "0");
  EXPECT_EQ(error_string("x", std::string("owned")).detail, "owned");
  EXPECT_EQ(error_io("io", std::make_error_code(std::errc::no_such_file_or_directory)).detail,
            std::make_error_code(std::errc::no_such_file_or_directory).message());
  EXPECT_EQ(error_task("unknown", TaskError{"worker stopped"}), (CommandError{"unknown", "worker stopped"}));
  const HttpError http{HttpErrorKind::Timeout, "no answer", "https://example.test/a"};
  EXPECT_EQ(error_http("launch.network", http).detail, http.describe());
}

TEST(CommandErrorTest, InvalidUtf8InADetailStillSerializes) {
  const auto text = serialize_command_error(error_text("io", std::string("bad \xff byte")));
  // The byte 0xFF never occurs in valid UTF-8, so it is written as U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(text, "{\"code\":\"io\",\"detail\":\"bad \xEF\xBF\xBD byte\"}");
}

TEST(ParseJsonBodyTest, NonJsonBecomesNull) {
  EXPECT_TRUE(parse_json_body("").is_null());
  EXPECT_TRUE(parse_json_body("<html><body>502</body></html>").is_null());
  // A valid object followed by other text is rejected whole, not read up to the brace.
  EXPECT_TRUE(parse_json_body("{\"a\":1} trailing").is_null());
  const auto empty_array = parse_json_body("[]");
  EXPECT_TRUE(empty_array.is_array());
  EXPECT_TRUE(empty_array.empty());
  EXPECT_EQ(parse_json_body(R"({"ok":true})")["ok"], true);
}

}  // namespace
}  // namespace tesk::core
