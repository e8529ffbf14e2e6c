/*
 * Builds list items for the capes whose pictures lie in the client jar, without opening the jar. A
 * key made here is "builtin:" plus the texture's path, so the key alone is enough to rebuild the
 * item. The catalogue supplies the regular items; a worn key outside it gets an item made from its
 * path, once that path has passed the shape check.
 */
#include "capes/builtin.h"

#include <array>
#include <system_error>

#include "core/ascii.h"
#include "game/folder/directory.h"

namespace tesk::capes {
namespace {

constexpr std::string_view kTextureFolder = "tesk/cosmetics/cape/";

struct CatalogueRow {
  std::string_view id;
  std::string_view name;
};

constexpr std::array<CatalogueRow, 16> kCatalogue = {{
    {"minecon/2011", "Minecon 2011"},
    {"minecon/2012", "Minecon 2012"},
    {"minecon/2013", "Minecon 2013"},
    {"minecon/2015", "Minecon 2015"},
    {"minecon/2016", "Minecon 2016"},
    {"flag/canada", "Canada"},
    {"flag/france", "France"},
    {"flag/germany", "Germany"},
    {"flag/india", "India"},
    {"flag/indonesia", "Indonesia"},
    {"flag/italy", "Italy"},
    {"flag/japan", "Japan"},
    {"flag/korean", "Korean"},
    {"flag/united-kingdom", "United Kingdom"},
    {"flag/united-states", "United States"},
    {"qivnu/miku", "Miku"},
}};

Item builtin_item(std::string_view path, std::string_view name) {
  Item item;
  item.key = "builtin:" + std::string(path);
  item.group = CapeGroup::Builtin;
  item.name = std::string(name);
  item.version = "1";
  item.hasImage = true;
  item.wearable = true;
  return item;
}

bool is_path_character(char c) { return core::is_ascii_alnum(c) || c == '-' || c == '/' || c == '_'; }

}  // namespace

std::filesystem::path client_jar_path(const std::filesystem::path& game_root) {
  return game_root / game::kClientJarPath;
}

bool client_jar_exists(const std::filesystem::path& game_root) {
  std::error_code error;
  // The error_code overload turns a missing or unreadable path into false where the other overload
  // would throw.
  return std::filesystem::is_regular_file(client_jar_path(game_root), error);
}

std::vector<Item> builtin_cape_items() {
  std::vector<Item> items;
  for (const CatalogueRow& row : kCatalogue)
    items.push_back(builtin_item(std::string(kTextureFolder) + std::string(row.id) + ".png", row.name));
  return items;
}

std::optional<Item> builtin_item_for_path(std::string_view path) {
  constexpr std::string_view kSuffix = ".png";
  // The shortest accepted path has 20 + 4 + 1 = 25 characters, so the middle is never empty and
  // the prefix and suffix cannot overlap.
  if (!path.starts_with(kTextureFolder) || !path.ends_with(kSuffix) ||
      path.size() < kTextureFolder.size() + kSuffix.size() + 1)
    return std::nullopt;
  // For "tesk/cosmetics/cape/flag/peru.png", 33 characters, this takes 33 - 20 - 4 = 9 from offset
  // 20: "flag/peru". The name below is then "peru". A dot in the middle is refused, so ".." cannot
  // appear there.
  const std::string_view middle = path.substr(kTextureFolder.size(), path.size() - kTextureFolder.size() - 4);
  for (const char c : middle)
    if (!is_path_character(c)) return std::nullopt;
  const std::size_t slash = middle.rfind('/');
  return builtin_item(path, slash == std::string_view::npos ? middle : middle.substr(slash + 1));
}

void add_worn_builtin_item(std::vector<Item>& items, std::string_view worn) {
  constexpr std::string_view kPrefix = "builtin:";
  if (worn.size() < kPrefix.size() || !worn.starts_with(kPrefix)) return;
  for (const Item& item : items)
    if (item.key == worn) return;
  if (auto item = builtin_item_for_path(worn.substr(kPrefix.size()))) items.push_back(std::move(*item));
}

void append_builtin_items(std::vector<Item>& items, bool client_jar, const std::optional<std::string_view>& worn) {
  if (!client_jar) return;
  // The catalogue must be in the list before the worn key is looked up, or a worn catalogue cape
  // would be listed twice.
  for (Item& item : builtin_cape_items()) items.push_back(std::move(item));
  if (worn) add_worn_builtin_item(items, *worn);
}

}  // namespace tesk::capes
