#pragma once
// The world a benchmarked window starts in: HOME, the data folder and the game
// folder in a fresh temporary folder, and every remote service the launcher
// can reach pointed at a loopback port that refuses connections, so that a run
// neither reads the user's files nor waits on the network.

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace tesk::bench {

// A loopback port that is bound but never listened on: connections to it are
// refused at once, and no other process can take it while this lives.
class ClosedPort {
 public:
  ClosedPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~ClosedPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_;
  int port_ = 9;  // discard: refused on a machine that runs no such service
};

// Every remote service's base address the launcher reads from its environment.
inline constexpr std::array kEndpointVariables{
    "TESK_CHANGELOG_URL", "TESK_GAME_MANIFEST_URL", "TESK_JOIN_URL",   "TESK_ONLINE_URL",
    "TESK_SITE_URL",      "TESK_TEXTURE_URL",       "TESK_UPDATE_URL", "TESK_WEB_API_URL",
};

// NAME=value entries that send every remote service to the refused port.
inline std::vector<std::string> refused_services(const ClosedPort& closed) {
  std::vector<std::string> entries;
  for (const char* name : kEndpointVariables) entries.push_back(std::string(name) + "=" + closed.url());
  return entries;
}

class WindowWorld {
 public:
  WindowWorld() {
    char pattern[] = "/tmp/tesk-window-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    root_ = made != nullptr ? made : "/tmp/tesk-window-bench";
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(data());
    std::filesystem::create_directories(game());
  }
  ~WindowWorld() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  WindowWorld(const WindowWorld&) = delete;
  WindowWorld& operator=(const WindowWorld&) = delete;

  [[nodiscard]] std::filesystem::path home() const { return root_ / "home"; }
  [[nodiscard]] std::filesystem::path data() const { return root_ / "data"; }
  [[nodiscard]] std::filesystem::path game() const { return root_ / "game"; }

  // Sets this process's environment to the world; call it in the child after fork.
  void enter(const ClosedPort& closed) const {
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home() / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home() / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home() / ".cache").c_str(), 1);
    ::setenv("TESK_DATA_ROOT", data().c_str(), 1);
    ::setenv("TESK_GAME_ROOT", game().c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    for (const std::string& entry : refused_services(closed)) {
      const auto equals = entry.find('=');
      ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
  }

 private:
  std::filesystem::path root_;
};

}  // namespace tesk::bench
