/*
 * Runs WebKitWebDriver as a child process and speaks to it in JSON over HTTP. WebDriverProcess
 * rebuilds the environment around a test folder, spawns the driver and polls its status; a start
 * that fails is left in failure(), which callers read before going on. WebDriverSession::start
 * then opens a session, and the commands on it go through call(), which turns transport errors,
 * malformed answers and refusals into an error text. A session holds a reference to its process
 * and still sends a request when destroyed, so the process must outlive it.
 */
#include "shell/webdriver_session.h"

#include "core/text.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "core/http_client.h"
#include "support/polling.h"

extern char** environ;

namespace tesk::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A port the kernel just handed out; the driver binds it right after.
int free_loopback_port() {
  // The zeroed address asks for port 0, which lets the kernel choose a free one; getsockname then
  // reads back which. If bind or getsockname fails the result stays 0.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

}  // namespace

// The 60 s read limit lies above the 20 s that start() sets for scripts and page loads, so a
// script that hangs comes back as the driver's own error and not as a broken connection.
WebDriverProcess::WebDriverProcess(const std::filesystem::path& root, const std::vector<std::string>& extra)
    : log_path_(root / "driver.log"),
      http_(std::make_unique<core::HttpClient>(
          core::HttpClientOptions{.connect_timeout = 5000ms, .read_timeout = 60000ms, .follow_redirects = false})) {
  // This also creates root itself, which must exist before the driver's log is opened in it.
  for (const char* folder : {"data", "game", "home"}) std::filesystem::create_directories(root / folder);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The test host's own settings (TESK_TESTHOST_*) pass; the launcher's are set below.
    const bool launcher_setting = text.starts_with("TESK_") && !text.starts_with("TESK_TESTHOST_");
    // What is set again below is left out here so that it does not appear twice: an inherited
    // TESK_DATA_ROOT goes, a TESK_TESTHOST_ entry stays.
    if (launcher_setting || text.starts_with("HOME=") || text.starts_with("GSETTINGS_BACKEND=")) continue;
    environment.emplace_back(text);
  }
  environment.push_back("TESK_DATA_ROOT=" + (root / "data").string());
  environment.push_back("TESK_GAME_ROOT=" + (root / "game").string());
  environment.push_back("HOME=" + (root / "home").string());
  environment.push_back("GSETTINGS_BACKEND=memory");
  environment.insert(environment.end(), extra.begin(), extra.end());
  // The pointers lead into the strings of environment, which must not grow or change from here
  // until the spawn.
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  port_ = free_loopback_port();
  std::string binary = "/usr/bin/WebKitWebDriver";
  std::string port_arg = "--port=" + std::to_string(port_);
  std::string host_arg = "--host=127.0.0.1";
  std::vector<char*> argv{binary.data(), port_arg.data(), host_arg.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = log_path_.string();
  // The actions run in this order in the child. Standard error is made a duplicate of standard
  // output rather than a second open of the log, so both share one write position and do not
  // overwrite each other.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // On failure posix_spawn leaves the pid unspecified; -1 tells the destructor that there is
  // nothing to end.
  if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ <= 0) {
    failure_ = "cannot start " + binary;
    return;
  }

  // A refused connection counts as "not yet", since the driver needs a moment before it listens.
  // When the time runs out the process is still alive, and the destructor ends it.
  const auto answers = [this] {
    const auto status = http_->send({"GET", url("/status"), {}, {}});
    return status && status->head.status == 200;
  };
  if (wait_until(answers, 15s)) return;
  failure_ = "WebKitWebDriver did not answer on port " + std::to_string(port_) + "\n" + this->log();
}

WebDriverProcess::~WebDriverProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // waitpid answers 0 while the driver still runs; its pid or an error ends the loop. After 5 s
  // SIGKILL follows, and the blocking waitpid then reaps it so that no zombie stays.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
}

std::string WebDriverProcess::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Reads the file anew at each call, so it shows what was written so far; a log that cannot be
// opened gives an empty text.
std::string WebDriverProcess::log() const {
  std::ifstream in(log_path_);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::expected<std::unique_ptr<WebDriverSession>, std::string> WebDriverSession::start(
    const WebDriverProcess& driver, const std::string& binary, const std::vector<std::string>& args) {
  const json request = {
      {"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", args}}}}}}}};
  const auto answer =
      driver.http().send({"POST", driver.url("/session"), {{"Content-Type", "application/json"}}, request.dump()});
  if (!answer) return std::unexpected("no answer to the new session: " + answer.error().message);
  // With exceptions off, a body that is not JSON becomes a discarded value. contains() is false on
  // that, so it ends in the refusal below with the raw body as the reason.
  const json reply = json::parse(answer->body, nullptr, false);
  if (answer->head.status != 200 || !reply.contains("value") || !reply["value"].contains("sessionId"))
    return std::unexpected("new session refused: " + answer->body);
  // Owned before the time limits are set: if that call fails, the destructor still ends the
  // session the driver has already opened.
  std::unique_ptr<WebDriverSession> session(
      new WebDriverSession(driver, reply["value"]["sessionId"].get<std::string>()));
  // Milliseconds, so 20 s each.
  const json timeouts = {{"script", 20000}, {"pageLoad", 20000}};
  if (auto set = session->call("POST", "/timeouts", &timeouts); !set) return std::unexpected(set.error());
  return session;
}

WebDriverSession::~WebDriverSession() { (void)call("DELETE", "", nullptr); }

WebDriverResult WebDriverSession::call(std::string method, std::string_view path, const json* body) {
  core::HttpRequest request;
  request.method = std::move(method);
  request.url = driver_.url("/session/" + id_ + std::string(path));
  if (body != nullptr) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = body->dump();
  }
  const auto answer = driver_.http().send(request);
  if (!answer)
    return std::unexpected("no answer to " + request.method + " " + request.url + ": " + answer.error().message);
  json reply = json::parse(answer->body, nullptr, false);
  // The shape is checked before the status because the driver's error answers carry a "value" too,
  // with the details that become the error text on the next line.
  if (reply.is_discarded() || !reply.contains("value")) return std::unexpected("not WebDriver JSON: " + answer->body);
  if (answer->head.status != 200) return std::unexpected(reply["value"].dump());
  // Moved because this is a reference into the local reply; a plain return would copy the whole
  // value, which for a screenshot is large.
  return std::move(reply["value"]);
}

WebDriverResult WebDriverSession::execute(std::string_view script, json args) {
  const json body = {{"script", script}, {"args", std::move(args)}};
  return call("POST", "/execute/sync", &body);
}

WebDriverResult WebDriverSession::execute_async(std::string_view script, json args) {
  // The driver passes its callback after the given arguments: with two of them, done is
  // arguments[2]. The added first line gives it a name, and the script's own arguments keep their
  // positions.
  const json body = {{"script", "const done = arguments[arguments.length - 1];\n" + std::string(script)},
                     {"args", std::move(args)}};
  return call("POST", "/execute/async", &body);
}

std::expected<std::string, std::string> WebDriverSession::current_url() {
  auto value = call("GET", "/url", nullptr);
  if (!value) return std::unexpected(value.error());
  return value->get<std::string>();
}

WebDriverResult WebDriverSession::set_window_size(int width, int height) {
  const json body = {{"width", width}, {"height", height}};
  if (auto set = call("POST", "/window/rect", &body); !set) return set;
  return call("GET", "/window/rect", nullptr);
}

std::expected<std::string, std::string> WebDriverSession::screenshot_png() {
  auto value = call("GET", "/screenshot", nullptr);
  if (!value) return std::unexpected(value.error());
  // The picture arrives as base64 text inside the JSON and is decoded to raw bytes here.
  auto png = core::base64_decode(value->get<std::string>());
  if (!png) return std::unexpected(std::string("the screenshot is not base64"));
  return std::move(*png);
}

bool page_booted(WebDriverSession& session) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    // A page that is being replaced answers with an error; the next one is asked again.
    const auto booted = session.execute(
        "return !!document.querySelector('#stage[data-booted]') && document.fonts.status === 'loaded' && "
        "document.visibilityState === 'visible';");
    // The JSON value must be true itself; an error or another value leads to a new try after 100
    // ms. The deadline is looked at between calls, so a slow last call can end somewhat after the
    // minute.
    if (booted.has_value() && *booted == true) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

}  // namespace tesk::test
