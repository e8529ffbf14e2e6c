/*
 * Turns the service's JSON about the game's own capes into checked values. Each list element must
 * give a usable id and a texture address, from which only the hash is kept; otherwise it is
 * dropped without affecting its neighbours. The name is optional and falls back to the id. Nothing
 * here does I/O or keeps state.
 */
#include "capes/official.h"

#include <nlohmann/json.hpp>

#include "accounts/endpoints.h"
#include "capes/player_uuid.h"
#include "core/ascii.h"
#include "core/text.h"

namespace tesk::capes {
namespace {

using nlohmann::json;

// The texture's hash from its address on the game's texture host.
std::optional<std::string> texture_hash(std::string_view url) {
  for (const std::string_view scheme : {"https://", "http://"}) {
    if (!url.starts_with(scheme)) continue;
    // The host must follow the scheme directly and "/texture/" must follow the host, so a port or
    // a longer host name gives nothing.
    std::string_view rest = url.substr(scheme.size());
    if (!rest.starts_with(accounts::kMinecraftTextureHost)) return std::nullopt;
    rest.remove_prefix(accounts::kMinecraftTextureHost.size());
    if (!rest.starts_with("/texture/")) return std::nullopt;
    rest.remove_prefix(9);
    // Everything after the 9 characters of "/texture/" counts as the hash, so a query or a further
    // path segment fails the length or the hex test.
    if (rest.size() < 32 || rest.size() > 64) return std::nullopt;
    std::string hash;
    for (char c : rest) {
      c = core::to_lower_ascii(c);
      if (!core::is_lower_hex_digit(c)) return std::nullopt;
      hash += c;
    }
    return hash;
  }
  return std::nullopt;
}

}  // namespace

std::string clean_cape_name(std::string_view text) {
  // Erasing comes before trimming: a section sign followed by " Cape" leaves " Cape", which then
  // trims to "Cape".
  const std::string kept =
      core::erase_scalars_if(core::utf8_lossy(text), [](char32_t c) { return core::is_control(c) || c == 0xA7; });
  return std::string(core::trim_unicode_whitespace(kept));
}

std::optional<OfficialCape> parse_official_cape(const json& element) {
  if (!element.is_object()) return std::nullopt;
  const auto id_field = element.find("id");
  if (id_field == element.end() || !id_field->is_string()) return std::nullopt;
  auto id = normalize_player_uuid(id_field->get_ref<const std::string&>());
  if (!id) return std::nullopt;
  const auto url = element.find("url");
  if (url == element.end() || !url->is_string()) return std::nullopt;
  auto hash = texture_hash(url->get_ref<const std::string&>());
  if (!hash) return std::nullopt;
  std::string name;
  if (const auto alias = element.find("alias"); alias != element.end() && alias->is_string())
    name = clean_cape_name(alias->get_ref<const std::string&>());
  // Covers a missing alias and one that cleaning emptied; the id is copied here before the next
  // line moves it away.
  if (name.empty()) name = *id;
  return OfficialCape{std::move(*id), std::move(name), std::move(*hash)};
}

OfficialCapes parse_official_capes(const json& value) {
  OfficialCapes out;
  if (!value.is_object()) return out;
  if (const auto capes = value.find("capes"); capes != value.end() && capes->is_array()) {
    for (const json& element : *capes)
      if (auto cape = parse_official_cape(element)) out.capes.push_back(std::move(*cape));
  }
  // Normalised like the ids in the list, so the two compare directly; it is not checked against
  // the list and may name a cape that was left out.
  if (const auto active = value.find("activeCapeId"); active != value.end() && active->is_string())
    out.activeCapeId = normalize_player_uuid(active->get_ref<const std::string&>());
  return out;
}

}  // namespace tesk::capes
