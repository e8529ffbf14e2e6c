#include "platform/linux/sealing/secret_service_key.h"

#include <libsecret/secret.h>
#include <openssl/crypto.h>

#include <memory>

namespace tesk::platform::sealing {
namespace {

const SecretSchema kSchema = {
    "dev.tesk.launcher.TokenKey",
    SECRET_SCHEMA_NONE,
    {{"data-folder", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct SecretFree {
  void operator()(gchar* secret) const { secret_password_free(secret); }
};

std::string describe(const GError* error) {
  return error != nullptr && error->message != nullptr ? std::string(error->message) : std::string("no answer");
}

}  // namespace

std::expected<std::optional<SealingKey>, std::string> lookup_secret_service_key(const std::string& data_folder) {
  GError* raw_error = nullptr;
  const std::unique_ptr<gchar, SecretFree> secret(
      secret_password_lookup_sync(&kSchema, nullptr, &raw_error, "data-folder", data_folder.c_str(), nullptr));
  const std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (error) return std::unexpected(describe(error.get()));
  if (!secret) return std::optional<SealingKey>();
  auto key = key_from_hex(secret.get());
  if (!key) return std::unexpected(std::move(key.error()));
  return std::optional<SealingKey>(*key);
}

std::expected<void, std::string> store_secret_service_key(const std::string& data_folder, const SealingKey& key) {
  const std::string label = "Tesk Launcher token key (" + data_folder + ")";
  std::string hex = key_to_hex(key);
  GError* raw_error = nullptr;
  const gboolean stored = secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), hex.c_str(),
                                                     nullptr, &raw_error, "data-folder", data_folder.c_str(), nullptr);
  const std::unique_ptr<GError, ErrorFree> error(raw_error);
  OPENSSL_cleanse(hex.data(), hex.size());
  if (!stored || error) return std::unexpected(describe(error.get()));
  return {};
}

}  // namespace tesk::platform::sealing
