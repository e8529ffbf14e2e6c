/*
 * Describes the graphics adapter from the entries of a DRM directory, without opening a graphics
 * device. It takes the first render node by name and reads driver and PCI id from that node's
 * uevent file; with no render node it reports software rendering.
 */
#include "platform/graphics.h"

#include <algorithm>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace tesk::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSoftware = "software (no GPU)";

// The value of "KEY=value" in a uevent file; empty when absent.
std::string uevent_value(const fs::path& file, std::string_view key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // The size test keeps the index in range, and the '=' test stops DRIVER from matching a line
    // such as DRIVER_X=1.
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
      return line.substr(key.size() + 1);
  }
  return "";
}

}  // namespace

std::string graphics_adapter_text(const fs::path& drm_root) {
  std::error_code error;
  std::vector<fs::path> nodes;
  // A missing or unreadable directory sets error instead of throwing.
  for (fs::directory_iterator it(drm_root, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) nodes.push_back(it->path());
  }
  if (nodes.empty()) return std::string(kSoftware);
  // Directory order is unspecified; sorting makes the choice repeatable, with renderD128 before
  // renderD129.
  std::ranges::sort(nodes);
  const fs::path uevent = nodes.front() / "device" / "uevent";
  std::string driver = uevent_value(uevent, "DRIVER");
  const std::string pci = uevent_value(uevent, "PCI_ID");
  if (driver.empty()) driver = "unknown driver";
  return pci.empty() ? driver : driver + ", PCI " + pci;
}

}  // namespace tesk::platform
