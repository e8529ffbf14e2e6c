// "profiles-index.json" as the game client leaves it, and a downloaded
// configuration as a backup brings it: the index is read leniently and written
// back, the document's "Profile Data" replaced and a name chosen against the
// index's profiles.

#include <cstddef>
#include <cstdint>
#include <string>

#include "community/profiles/profile_install.h"
#include "community/profiles/profiles_index.h"
#include "core/text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesk::community;
  using tesk::fuzz::expect;
  const auto [title, bytes] = tesk::fuzz::split_line(tesk::fuzz::text_of(data, size));
  const auto index = parse_json_object(bytes);
  if (!index) return 0;
  const auto known = profiles_of_index(*index);
  expect(known.is_object(), "profiles read as an object");
  (void)json_text_field(*index, "active");
  for (const auto& [key, entry] : known.items()) {
    (void)is_plain_file_name(key);
    (void)json_text_field(entry, "sourceId");
  }
  const auto text = profile_json_text(*index);
  expect(text.has_value(), "a read index writes back");
  const auto again = parse_json_object(*text);
  expect(again && *again == *index, "the written index reads back unchanged");

  const auto profile_data = new_profile_data("backup", *index);
  expect(profile_data.size() == 3, "Profile Data holds three keys");
  const auto icon = profile_data["Icon"].get<std::int64_t>();
  const auto type = profile_data["Type"].get<std::int64_t>();
  expect(icon >= 0 && icon <= 64 && (type == 0 || type == 1), "Icon and Type in range");
  const auto server = profile_data["Server"].get<std::string>();
  expect(tesk::core::is_valid_utf8(server) && tesk::core::first_scalars(server, 255) == server, "Server cut to 255");
  if (tesk::core::is_valid_utf8(title)) {
    const auto name = free_profile_name(title, known);
    expect(!name.empty() && tesk::core::is_valid_utf8(name), "a name is valid text");
  }
  return 0;
}
