/*
 * Downloads the picture of one of the account's own capes and writes it to a file picked in a save
 * dialog. The cape is first looked up in a freshly fetched library, which supplies the version for
 * the picture's hash check and the name proposed for the file. The dialog opens only after the
 * download and the account checks have succeeded, so the player is not asked for a place to put a
 * picture that never came.
 */
#include "capes/cape_download.h"

#include "capes/capes_state.h"
#include "capes/change_flow.h"
#include "capes/library_fetch.h"
#include "capes/pictures.h"
#include "core/core.h"
#include "core/files.h"
#include "core/text.h"
#include "core/try.h"
#include "platform/file_dialogs.h"

namespace tesk::capes {
namespace {

bool is_dropped(char32_t c) {
  // 127 to 159 are DEL and the C1 control characters.
  if (c < 32 || (c >= 127 && c <= 159)) return true;
  return std::u32string_view(U"\\/:*?\"<>|").find(c) != std::u32string_view::npos;
}

}  // namespace

std::string cape_file_name(std::string_view name) {
  const std::string kept = core::erase_scalars_if(core::utf8_lossy(name), is_dropped);
  // Dropping the dots can bare more whitespace, hence the second trim: "My: Cape ." becomes "My
  // Cape ." after filtering, "My Cape " without the dot and finally "My Cape".
  std::string_view stem = core::trim_unicode_whitespace(kept);
  while (!stem.empty() && stem.back() == '.') stem.remove_suffix(1);
  stem = core::trim_unicode_whitespace(stem);
  return stem.empty() ? std::string("cape") : std::string(stem);
}

core::Result<bool> download_cape(core::Core& core, platform::FileDialogs* dialogs, std::string_view account_name,
                                 std::string_view key) {
  auto id = TESK_TRY(cape_key_id(key, "custom"));
  auto checked = TESK_TRY(check_cape_account(core, account_name));
  auto library = TESK_TRY(fetch_cape_library(*core.online, checked.identity));
  // Points into library.items, so the library must stay alive and unchanged until the file name
  // has been built.
  const Item* item = nullptr;
  for (const Item& candidate : library.items) {
    if (candidate.key == key && candidate.hasImage) {
      item = &candidate;
      break;
    }
  }
  if (item == nullptr) return std::unexpected(core::error_key("cape.notAllowed"));

  // Handed to the sender and run once more after the download, so an account that stops passing
  // its check during the transfer ends the command.
  const auto recheck = [&]() -> core::Result<void> {
    TESK_TRY(check_cape_account(core, account_name));
    return {};
  };
  auto answer = TESK_TRY(send_with_session(core, checked.identity,
                                           SessionRequest{"GET", "/v1/community/capes/" + id + "/download",
                                                          std::nullopt, kServicePictureLimit, std::nullopt},
                                           recheck));
  auto picture = TESK_TRY(check_picture_hash(std::move(answer), item->version));
  if (!picture.ok()) return std::unexpected(cape_answer_error(picture));
  TESK_TRY(recheck());

  if (dialogs == nullptr) return std::unexpected(core::error_key("cape.unavailable"));
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogRequest::Kind::Save;
  request.file_name = cape_file_name(item->name) + ".png";
  request.filters = {platform::FileFilter{"PNG", {"*.png"}}};
  const auto chosen = dialogs->ask(request);
  // No value means the player cancelled, which is not an error; a value holding an empty path is.
  if (!chosen) return false;
  if (chosen->empty()) return std::unexpected(core::error_key("cape.unavailable"));
  // Replaced whole, so a failed write never leaves a broken file behind.
  if (auto written = core::write_atomic(*chosen, picture.body); !written)
    return std::unexpected(core::error_io("io", written.error()));
  return true;
}

}  // namespace tesk::capes
