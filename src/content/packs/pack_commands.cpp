/*
 * Registers the packs page's commands on the dispatcher; each handler checks its arguments, calls
 * into the list, options, preview or import code, and answers with JSON or a rejection. One shared
 * game root function serves them all and is called again on each command, so a changed setting
 * takes effect without registering anew. Most handlers narrow that root to the working folder,
 * while the preview gets the root itself because it also reads the game's jar.
 */
#include "content/packs/pack_commands.h"

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/packs/pack_import.h"
#include "content/packs/pack_list.h"
#include "content/packs/pack_options.h"
#include "content/packs/pack_preview.h"
#include "core/app_handle.h"
#include "core/busy.h"
#include "core/core.h"
#include "core/text.h"
#include "core/try.h"

namespace tesk::content::packs {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

core::Outcome failed(core::CommandError error) { return std::unexpected(core::Rejection(std::move(error))); }

// The header is taken only when it is plain printable ASCII (or tabs).
std::string dropped_file_name(const core::Call& call) {
  // The raw header is checked before decoding, so the decoded name can still hold other
  // characters; pack_file_stem cleans those later. An empty result is no error: the import then
  // saves under "pack.zip".
  const auto header = call.header("x-name");
  if (!header) return {};
  for (const char c : *header) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return {};
  }
  return core::decode_form_component(*header);
}

// One element that is not a string refuses the whole list, while an empty array gives an empty
// list.
std::optional<std::vector<std::string>> text_list(const nlohmann::json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_string()) return std::nullopt;
    out.push_back(element.get<std::string>());
  }
  return out;
}

}  // namespace

void register_pack_commands(core::Dispatcher& dispatcher, GameRootFn game_root) {
  // The handlers outlive this function, so each captures shared ownership of the one function
  // object.
  auto root = std::make_shared<const GameRootFn>(std::move(game_root));

  dispatcher.add_async("pack_list", [root](core::CommandContext& context, const core::Args&) -> core::Outcome {
    return pack_entries_json(list_resource_packs(working_folder((*root)(*context.core))));
  });

  dispatcher.add_async("pack_use", [root](core::CommandContext& context, const core::Args& args) -> core::Outcome {
    auto pack = TESK_TRY(args.optional_text("pack"));
    // Asked before options.txt is touched, so a refusal leaves the file as it was.
    if (auto idle = core::ensure_game_idle(context.core->busy); !idle) return failed(idle.error());
    // Kept for both steps, so the list answered comes from the folder just written even if the
    // setting changes meanwhile.
    const fs::path working = working_folder((*root)(*context.core));
    if (auto used = use_pack(context.core->files, working, pack); !used) return failed(used.error());
    return pack_entries_json(list_resource_packs(working));
  });

  dispatcher.add_sync("open_packs_folder", [root](core::CommandContext& context, const core::Args&) -> core::Outcome {
    const fs::path folder = packs_folder(working_folder((*root)(*context.core)));
    std::error_code error;
    // A folder that already exists is no error here, so the command also works before the first
    // pack is added.
    fs::create_directories(folder, error);
    if (error) return failed(core::error_io("packs.folderFailed", error));
    if (auto opened = context.app.open_url(core::file_uri(folder.string())); !opened)
      return failed(core::error_open("packs.folderFailed", opened.error()));
    return ordered_json(nullptr);
  });

  dispatcher.add_async("pack_files", [root](core::CommandContext& context, const core::Args& args) -> core::Outcome {
    auto pack = TESK_TRY(args.optional_text("pack"));
    auto paths_value = TESK_TRY(args.value("paths"));
    auto paths = text_list(paths_value);
    if (!paths) return std::unexpected(core::Rejection(args.invalid("paths", "expected a list of strings")));
    auto files = read_preview_files((*root)(*context.core), pack, *paths);
    if (!files) return failed(files.error());
    return std::move(*files);
  });

  dispatcher.add_async("install_pack", [root](core::CommandContext& context, const core::Args& args) -> core::Outcome {
    const auto* raw = std::get_if<core::RawBody>(&args.call().payload);
    if (raw == nullptr) return failed(core::error_key("pack.invalid"));
    // The over_limit flag refuses the body by itself, whatever number of bytes it holds.
    if (raw->over_limit || raw->bytes.size() > kMaxImportBytes) return failed(core::error_key("pack.tooLarge"));
    const std::string name = dropped_file_name(args.call());
    auto installed = import_pack(context.core->files, working_folder((*root)(*context.core)), name, raw->bytes);
    if (!installed) return failed(installed.error());
    return std::move(*installed);
  });
}

}  // namespace tesk::content::packs
