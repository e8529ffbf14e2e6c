/*
 * Reads the arguments of the skin commands, runs the matching library operation and answers with
 * the whole library as JSON, so each successful answer carries the complete new state. Adding,
 * keeping and wearing get that library from save_skin or wear_skin, while updating and removing
 * edit the index and then read the view again. Index edits go through the one SkinIndexLock in the
 * shared services. A failure is returned in place of the library.
 */
#include "content/skins/skin_commands.h"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "accounts/skins.h"
#include "accounts/store.h"
#include "content/skins/skin_library.h"
#include "content/skins/skin_rules.h"
#include "content/skins/skin_wear.h"
#include "core/core.h"
#include "core/dispatcher.h"
#include "core/text.h"
#include "core/try.h"

namespace tesk::content::skins {
namespace {

using core::Args;
using core::CommandContext;
using core::Outcome;

// The base64 of the largest skin file: anything longer is refused before a
// byte of it is decoded.
constexpr std::size_t kMaxSkinBase64 = (accounts::kMaxSkinBytes + 2) / 3 * 4;

Outcome answer(const core::Result<SkinLibrary>& library) {
  if (!library) return std::unexpected(library.error());
  return skin_library_json(*library);
}

Outcome view(core::Core& core) { return skin_library_json(skin_library_view(core)); }

Outcome skin_add(CommandContext& context, const Args& args, SkinServices& services) {
  auto name = TESK_TRY(args.text("name"));
  auto encoded = TESK_TRY(args.text("pngBase64"));
  auto slim = TESK_TRY(args.optional_boolean("slim"));
  // The limit rounds up to whole groups of four characters: for 10 bytes it would be (10 + 2) / 3
  // * 4 = 16, so the largest file fits with its padding.
  if (encoded.size() > kMaxSkinBase64) return std::unexpected(core::error_key("skin.invalid"));
  const auto png = core::base64_decode(encoded);
  if (!png) return std::unexpected(core::error_key("skin.invalid"));
  return answer(save_skin(*context.core, services.index, name, *png, slim));
}

Outcome skin_keep_own(CommandContext& context, SkinServices& services) {
  auto& core = *context.core;
  // The name is copied out because the account belongs to the locked store. The block ends that
  // lock before account_skin_bytes takes it again.
  std::optional<std::string> name;
  {
    auto store = core.accounts->lock();
    if (const auto* account = accounts::current_account(*store)) name = account->name;
  }
  if (!name) return std::unexpected(core::error_key("launch.noAccount"));
  const auto own = account_skin_bytes(core);
  if (!own || !own->bytes) return std::unexpected(core::error_key("skin.noOwn"));
  // Passing no arm model leaves it to detection. When the library already holds this picture,
  // save_skin just renames that entry to the account's name.
  return answer(save_skin(core, services.index, *name, *own->bytes, std::nullopt));
}

Outcome skin_update(CommandContext& context, const Args& args, SkinServices& services) {
  auto id = TESK_TRY(args.text("id"));
  auto name = TESK_TRY(args.optional_text("name"));
  auto slim = TESK_TRY(args.optional_boolean("slim"));
  // A broken index arrives here as an empty list, so the id is not found and the damaged file
  // stays where it is.
  auto edited = edit_skin_index(services.index, [&](std::vector<Saved>& entries) -> core::Result<IndexChange> {
    const auto entry = std::ranges::find(entries, id, &Saved::id);
    if (entry == entries.end()) return std::unexpected(core::error_key("skin.gone"));
    if (name) {
      // A name that cleans to nothing, such as one made of spaces, keeps the old name instead of
      // blanking the entry.
      if (auto cleaned = clean_skin_name(*name); !cleaned.empty()) entry->name = std::move(cleaned);
    }
    // Sending the flag, even with its present value, marks the arms as chosen, and the views then
    // stop detecting them.
    if (slim) {
      entry->slim = *slim;
      entry->armsChosen = true;
    }
    return IndexChange::Write;
  });
  if (!edited) return std::unexpected(edited.error());
  return view(*context.core);
}

Outcome skin_remove(CommandContext& context, const Args& args, SkinServices& services) {
  auto id = TESK_TRY(args.text("id"));
  auto removed = edit_skin_index(services.index, [&](std::vector<Saved>& entries) -> core::Result<IndexChange> {
    // Erases every entry with this id, so a repeated one goes too; a count of zero means there was
    // nothing to remove.
    if (std::erase_if(entries, [&](const Saved& entry) { return entry.id == id; }) == 0)
      return std::unexpected(core::error_key("skin.gone"));
    return IndexChange::Write;
  });
  if (!removed) return std::unexpected(removed.error());
  // The entry is gone first, so the index never names a deleted file. Ids that
  // name no file in the skins folder delete nothing.
  if (const auto path = skin_file_path(id)) {
    // A failed delete does not fail the command: without an entry the leftover picture is no
    // longer listed.
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
  }
  return view(*context.core);
}

Outcome skin_wear(CommandContext& context, const Args& args, const SkinServices& services) {
  auto id = TESK_TRY(args.text("id"));
  return answer(wear_skin(context.app, *context.core, services, id));
}

}  // namespace

// Each handler that needs the services holds its own shared pointer, which keeps them alive as
// long as the handler and makes all edits meet at the same lock.
void register_skin_commands(core::Dispatcher& dispatcher, std::shared_ptr<SkinServices> services) {
  dispatcher.add_async("skin_library", [](CommandContext& context, const Args&) { return view(*context.core); });
  dispatcher.add_async(
      "skin_add", [services](CommandContext& context, const Args& args) { return skin_add(context, args, *services); });
  dispatcher.add_async("skin_keep_own",
                       [services](CommandContext& context, const Args&) { return skin_keep_own(context, *services); });
  dispatcher.add_async("skin_update", [services](CommandContext& context, const Args& args) {
    return skin_update(context, args, *services);
  });
  dispatcher.add_async("skin_remove", [services](CommandContext& context, const Args& args) {
    return skin_remove(context, args, *services);
  });
  dispatcher.add_async("skin_wear", [services](CommandContext& context, const Args& args) {
    return skin_wear(context, args, *services);
  });
}

}  // namespace tesk::content::skins
