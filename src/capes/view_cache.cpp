#include "capes/view_cache.h"

#include "accounts/account.h"
#include "capes/capes_cache.h"
#include "capes/library_fetch.h"
#include "capes/player_uuid.h"
#include "capes/view_json.h"
#include "core/core.h"
#include "core/files.h"
#include "core/paths.h"

namespace tesk::capes {
namespace {

// Twice the largest library answer, which the view is built from; a larger
// file is no view of ours.
constexpr std::size_t kCapesViewFileLimit = 2 * kLibraryAnswerLimit;

}  // namespace

std::filesystem::path cape_cache_dir() { return core::cache_dir() / "cape"; }

std::filesystem::path capes_view_path(std::string_view player_uuid) {
  return cape_cache_dir() / ("view-" + std::string(player_uuid) + ".json");
}

void remember_capes_view(core::Core& core, const accounts::Account& account, const CapesView& view) {
  core.capesCache->lock()->remembered = RememberedView{account.name, view};
  if (account.kind != accounts::AccountKind::Microsoft) return;
  if (view.mode != CapesMode::Library && view.mode != CapesMode::Unbound) return;
  // A failed write leaves the previous file; the memory entry is what counts now.
  (void)core::write_atomic(capes_view_path(player_uuid(account)), serialize_capes_view(view));
}

std::optional<CapesView> cached_capes_view(core::Core& core, const accounts::Account& account) {
  {
    auto cache = core.capesCache->lock();
    if (cache->remembered && cache->remembered->account == account.name) return cache->remembered->view;
  }
  auto text = core::read_file_at_most(capes_view_path(player_uuid(account)), kCapesViewFileLimit);
  if (!text) return std::nullopt;
  return read_capes_view(*text);
}

}  // namespace tesk::capes
