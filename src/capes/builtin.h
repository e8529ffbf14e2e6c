#pragma once
// The capes whose pictures ship inside the game client's jar: a fixed
// catalogue, offered in every view while the jar is in the game folder.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "capes/view.h"

namespace tesk::capes {

// <game root>/minecraft/TeskClient_special.jar
[[nodiscard]] std::filesystem::path client_jar_path(const std::filesystem::path& game_root);
// The jar is there as a file (a folder of that name does not count).
[[nodiscard]] bool client_jar_exists(const std::filesystem::path& game_root);

// The sixteen catalogue capes, in catalogue order.
[[nodiscard]] std::vector<Item> builtin_cape_items();

// An item for a well-formed texture path "tesk/cosmetics/cape/<middle>.png",
// whose middle holds only ASCII letters, digits, "-", "/" and "_".
[[nodiscard]] std::optional<Item> builtin_item_for_path(std::string_view path);

// Appends an item for a worn "builtin:" key that no listed item has.
void add_worn_builtin_item(std::vector<Item>& items, std::string_view worn);

// The catalogue followed by the worn key's own item (when the jar is there).
void append_builtin_items(std::vector<Item>& items, bool client_jar, const std::optional<std::string_view>& worn);

}  // namespace tesk::capes
