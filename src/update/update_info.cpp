/*
 * Builds the JSON answer for an UpdateInfo, with keys in the order they are assigned here, and
 * checks whether a text has the form of a SHA-256 digest.
 */
#include "update/update_info.h"

#include "game/beta/beta_text.h"

namespace tesk::update {

nlohmann::ordered_json serialize_update_info(const UpdateInfo& info) {
  nlohmann::ordered_json out;
  out["latestVersion"] = info.latestVersion;
  // A default-built json is null, so an unset platform is still sent as a key with the value null;
  // installer and installerSize follow the same rule.
  out["platform"] = info.platform ? nlohmann::ordered_json(*info.platform) : nlohmann::ordered_json();
  out["required"] = info.required;
  out["downloadUrl"] = info.downloadUrl;
  out["sha256"] = info.sha256;
  out["size"] = info.size;
  out["changelog"] = info.changelog;
  if (info.installer) {
    out["installer"] = {
        {"url", info.installer->url}, {"sha256", info.installer->sha256}, {"size", info.installer->size}};
  } else {
    out["installer"] = nullptr;
  }
  out["currentVersion"] = info.currentVersion;
  out["channel"] = info.channel;
  out["currentChannel"] = info.currentChannel;
  out["installerSize"] = info.installerSize ? nlohmann::ordered_json(*info.installerSize) : nlohmann::ordered_json();
  return out;
}

bool is_sha256_text(std::string_view text) {
  return game::beta_text::is_hex(text, 64, game::beta_text::HexCase::Either);
}

}  // namespace tesk::update
