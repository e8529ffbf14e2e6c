#pragma once
// Pack fixtures made by real tools: ZIP archives written by Python's zipfile
// (or Debian's zip), folder packs, PNG pictures and pack.mcmeta texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text.h"
#include "support/png_maker.h"
#include "support/temp_dir.h"

namespace tesk::test {

struct ZipEntrySpec {
  std::string name;
  std::string data;
  bool deflated = true;
};

// Writes the archive with Python's zipfile; ZIP64 records on every entry when asked.
inline void python_zip(const std::filesystem::path& zip, const std::vector<ZipEntrySpec>& entries, bool zip64 = false) {
  std::filesystem::create_directories(zip.parent_path());
  nlohmann::json layout{{"zip", zip.string()}, {"zip64", zip64}, {"entries", nlohmann::json::array()}};
  for (const auto& entry : entries)
    layout["entries"].push_back({entry.name, core::base64_encode(entry.data), entry.deflated ? "deflated" : "stored"});
  const std::string command = std::string("python3 ") + PACK_ZIP_FIXTURE + " > /dev/null";
  FILE* pipe = popen(command.c_str(), "w");
  ASSERT_NE(pipe, nullptr);
  const std::string text = layout.dump();
  std::fwrite(text.data(), 1, text.size(), pipe);
  ASSERT_EQ(pclose(pipe), 0) << "zipfile could not write " << zip;
}

// Zips a folder's content with Debian's zip, names relative to the folder.
inline void debian_zip(const std::filesystem::path& zip, const std::filesystem::path& folder) {
  const std::string command =
      "cd '" + folder.string() + "' && zip -q -r -X '" + std::filesystem::absolute(zip).string() + "' .";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

inline std::string mcmeta(int format, const std::string& description) {
  return nlohmann::json{{"pack", {{"pack_format", format}, {"description", description}}}}.dump();
}

inline std::string solid_png(std::uint32_t width, std::uint32_t height, std::uint32_t rgba) {
  return rgba_png(width, height, [rgba](std::uint32_t, std::uint32_t) { return rgba; });
}

}  // namespace tesk::test
