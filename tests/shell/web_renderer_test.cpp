// Which renderer the web view gets: a render node in the device folder keeps
// the buffer-sharing one, anything else falls back to shared memory.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "shell/web_renderer.h"
#include "support/temp_dir.h"

namespace tesk::shell {
namespace {

TEST(WebRenderer, OnlyAnOpenableRenderNodeCountsAsAGpu) {
  const test::TempDir dir;
  const auto devices = dir.path() / "dri";
  EXPECT_FALSE(has_render_node(devices)) << "no device folder at all";
  std::filesystem::create_directories(devices);
  std::ofstream(devices / "card0") << "";
  EXPECT_FALSE(has_render_node(devices)) << "a display card without a render node";
  std::ofstream(devices / "renderD128") << "";
  std::filesystem::permissions(devices / "renderD128", std::filesystem::perms::none);
  if (::geteuid() != 0) {
    EXPECT_FALSE(has_render_node(devices)) << "a render node this user cannot open";
  }
  std::filesystem::permissions(devices / "renderD128",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(has_render_node(devices));
}

}  // namespace
}  // namespace tesk::shell
