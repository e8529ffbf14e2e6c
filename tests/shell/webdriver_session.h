#pragma once
// A small WebDriver client for the window tests: WebKitWebDriver as a child
// process on a loopback port, and one session that starts the test host under
// automation. Every call has a time limit: the driver hangs without a word
// when the browser did not allow automation.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tesk::core {
class HttpClient;
}

namespace tesk::test {

// WebKitWebDriver with TESK_DATA_ROOT, TESK_GAME_ROOT and HOME under root and
// the TESK_TESTHOST_* settings of the test passed on, and
// GSETTINGS_BACKEND=memory (the browser it starts inherits them), and then the
// NAME=value entries of `extra` (a benchmark's service addresses, say). Its
// output and the browser's go to root/driver.log.
class WebDriverProcess {
 public:
  explicit WebDriverProcess(const std::filesystem::path& root, const std::vector<std::string>& extra = {});
  ~WebDriverProcess();
  WebDriverProcess(const WebDriverProcess&) = delete;
  WebDriverProcess& operator=(const WebDriverProcess&) = delete;

  // Empty when the driver answers its status; otherwise why not.
  [[nodiscard]] const std::string& failure() const { return failure_; }
  [[nodiscard]] std::string url(std::string_view path) const;
  [[nodiscard]] std::string log() const;
  [[nodiscard]] const core::HttpClient& http() const { return *http_; }
  // The driver's process; the browser it starts runs below it.
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  std::filesystem::path log_path_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string failure_;
  std::unique_ptr<core::HttpClient> http_;
};

using WebDriverResult = std::expected<nlohmann::json, std::string>;

class WebDriverSession {
 public:
  // Starts `binary args...` through the driver and waits for its first page.
  [[nodiscard]] static std::expected<std::unique_ptr<WebDriverSession>, std::string> start(
      const WebDriverProcess& driver, const std::string& binary, const std::vector<std::string>& args);
  ~WebDriverSession();  // ends the session; errors are ignored
  WebDriverSession(const WebDriverSession&) = delete;
  WebDriverSession& operator=(const WebDriverSession&) = delete;

  // The value of `return ...` in the page's main world.
  [[nodiscard]] WebDriverResult execute(std::string_view script, nlohmann::json args = nlohmann::json::array());
  // The script calls `done(value)` (its last argument) once; it is given up
  // after the script time limit (20 s).
  [[nodiscard]] WebDriverResult execute_async(std::string_view script, nlohmann::json args = nlohmann::json::array());
  [[nodiscard]] std::expected<std::string, std::string> current_url();
  // Asks for a window size and answers the window's rectangle afterwards.
  [[nodiscard]] WebDriverResult set_window_size(int width, int height);
  // The window's picture as PNG bytes.
  [[nodiscard]] std::expected<std::string, std::string> screenshot_png();

 private:
  WebDriverSession(const WebDriverProcess& driver, std::string id) : driver_(driver), id_(std::move(id)) {}
  [[nodiscard]] WebDriverResult call(std::string method, std::string_view path, const nlohmann::json* body);

  const WebDriverProcess& driver_;
  std::string id_;
};

// Waits until the page has booted with its fonts in a shown window; false after a minute.
[[nodiscard]] bool page_booted(WebDriverSession& session);

}  // namespace tesk::test
