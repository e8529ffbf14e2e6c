/*
 * Keeps sealing keys in the desktop's Secret Service through libsecret, as hex text filed under a
 * data folder. The library's asynchronous calls are made to look blocking: State owns a private
 * main context, and its wait starts a step and runs that context until the answer is in.
 * Keyring::open connects, and keys and add_key then use that connection. A single deadline, set at
 * opening, covers all steps of a Keyring, and it must be used and destroyed on the thread that
 * opened it.
 */
#include "platform/linux/sealing/secret_service_key.h"

#include <libsecret/secret.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>

namespace tesk::platform::sealing {
namespace {

// SECRET_SCHEMA_NONE makes searches match the schema name as well as the attributes, so renaming
// it would hide keys already stored. The entry with the null name ends the attribute list.
const SecretSchema kSchema = {"dev.tesk.launcher.TokenKey",
                              SECRET_SCHEMA_NONE,
                              {{"data-folder", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {"key-id", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

// The overload is picked by pointer type. Types without one of their own, such as SecretService or
// GAsyncResult, convert to gpointer and are released as GObjects. A list gives up its items as
// well as its nodes.
struct GFree {
  void operator()(GError* error) const { g_error_free(error); }
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
  void operator()(SecretValue* value) const { secret_value_unref(value); }
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, GFree>;

std::string describe(const GError* error, const char* fallback) {
  return error != nullptr && error->message != nullptr ? std::string(error->message) : std::string(fallback);
}

// The table frees its keys and values with g_free, so even the literal name has to be a g_strdup
// copy.
Owned<GHashTable> attributes_of(const std::string& data_folder) {
  Owned<GHashTable> table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(table.get(), g_strdup("data-folder"), g_strdup(data_folder.c_str()));
  return table;
}

// Eight random bytes as 16 hex digits, or "0" if there are none. The id is stored with an item but
// not searched for: keys() looks by data folder alone.
std::string fresh_item_id() {
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return "0";
  std::string id;
  for (const unsigned char byte : bytes) id += "0123456789abcdef"[byte >> 4], id += "0123456789abcdef"[byte & 15];
  return id;
}

// The caller's reference to the result ends with this callback, so one is taken for wait().
// Filling the slot is what ends its loop.
void on_done(GObject*, GAsyncResult* result, gpointer slot) {
  *static_cast<GAsyncResult**>(slot) = G_ASYNC_RESULT(g_object_ref(result));
}

// A cancellable stays cancelled, so steps started after the deadline fail too. Removing the source
// does not free it, as State holds its own reference.
gboolean on_deadline(gpointer cancellable) {
  g_cancellable_cancel(G_CANCELLABLE(cancellable));
  return G_SOURCE_REMOVE;
}

}  // namespace

// The thread's own main context, so no answer waits on another thread's loop,
// and a timer on it that cancels every step once the deadline has passed.
struct Keyring::State {
  explicit State(std::chrono::steady_clock::time_point deadline)
      : context(g_main_context_new()), cancellable(g_cancellable_new()) {
    // Asynchronous calls answer on the context that is the thread's default when they start, so
    // this has to precede the first step.
    g_main_context_push_thread_default(context);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A deadline 300 ms in the past gives -300, which as an unsigned number would be a wait of
    // weeks; clamped to 0, the timer fires on the first run of the context.
    timer = g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(0, left.count())));
    g_source_set_callback(timer, on_deadline, cancellable, nullptr);
    g_source_attach(timer, context);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    // Released here by hand: as a member it would otherwise go after this body, when the context
    // is already gone.
    service.reset();
    g_source_destroy(timer);
    g_source_unref(timer);
    // Let what the steps left behind run down on this context before it goes.
    while (g_main_context_iteration(context, FALSE)) {
    }
    // Pops must mirror pushes on the same thread, so Keyrings on one thread have to be destroyed
    // in reverse order of opening.
    g_main_context_pop_thread_default(context);
    g_object_unref(cancellable);
    g_main_context_unref(context);
  }

  // Starts one asynchronous step and runs the context until it has answered;
  // a cancelled step answers too.
  template <class Start>
  Owned<GAsyncResult> wait(Start start) {
    GAsyncResult* result = nullptr;
    // The callback writes to a local of this function, so returning before it has run would leave
    // it a dangling pointer. The deadline timer sits on the same context and wakes the blocking
    // loop.
    start(cancellable, on_done, &result);
    while (result == nullptr) g_main_context_iteration(context, TRUE);
    return Owned<GAsyncResult>(result);
  }

  GMainContext* context;
  GCancellable* cancellable;
  GSource* timer = nullptr;
  Owned<SecretService> service;
};

Keyring::Keyring(std::unique_ptr<State> state) : state_(std::move(state)) {}
Keyring::~Keyring() = default;

std::expected<std::unique_ptr<Keyring>, std::string> Keyring::open(std::chrono::steady_clock::time_point deadline) {
  auto state = std::make_unique<State>(deadline);
  // A service object of our own, not the process-wide one, so nothing of it
  // outlives this context.
  const auto result = state->wait([](GCancellable* cancel, GAsyncReadyCallback done, gpointer slot) {
    // Opening the session here lets the later steps transfer secrets over it.
    secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, cancel, done, slot);
  });
  GError* raw_error = nullptr;
  Owned<SecretService> service(secret_service_open_finish(result.get(), &raw_error));
  const Owned<GError> error(raw_error);
  if (!service) return std::unexpected(describe(error.get(), "no Secret Service answered"));
  state->service = std::move(service);
  return std::unique_ptr<Keyring>(new Keyring(std::move(state)));
}

// Returns the stored keys for the folder, oldest first. No match is an empty list, not an error.
std::expected<std::vector<SealingKey>, std::string> Keyring::keys(const std::string& data_folder) {
  SecretService* service = state_->service.get();
  const auto attributes = attributes_of(data_folder);
  const auto result = state_->wait([&](GCancellable* cancel, GAsyncReadyCallback done, gpointer slot) {
    // Without ALL the search stops at one match. UNLOCK may ask the user to unlock, and
    // LOAD_SECRETS fetches the values now, so reading them below needs no further step.
    const auto flags =
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    secret_service_search(service, &kSchema, attributes.get(), flags, cancel, done, slot);
  });
  GError* raw_error = nullptr;
  const Owned<GList> items(secret_service_search_finish(service, result.get(), &raw_error));
  const Owned<GError> error(raw_error);
  // An empty GList is a null pointer, so the error, not the list, tells failure from no match.
  if (error) return std::unexpected(describe(error.get(), "the Secret Service did not answer"));

  struct Found {
    guint64 created;
    SealingKey key;
  };
  std::vector<Found> found;
  for (GList* at = items.get(); at != nullptr; at = at->next) {
    auto* item = SECRET_ITEM(at->data);
    const Owned<SecretValue> value(secret_item_get_secret(item));
    if (!value) continue;  // still locked
    // The text is null for a value that is not plain text, and a std::string cannot be built from
    // null.
    std::string hex(secret_value_get_text(value.get()) != nullptr ? secret_value_get_text(value.get()) : "");
    auto key = key_from_hex(hex.c_str());
    OPENSSL_cleanse(hex.data(), hex.size());
    // An item that does not parse as a key is passed over, so one bad entry does not hide the
    // others.
    if (key) found.push_back({secret_item_get_created(item), *key});
  }
  // Creation times are whole seconds; keys made within the same one stay in the order the service
  // gave.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.created < b.created; });
  std::vector<SealingKey> keys;
  for (const Found& each : found) keys.push_back(each.key);
  return keys;
}

// Adds an item beside those already stored for the folder and replaces none, so keys() returns old
// and new keys together.
std::expected<void, std::string> Keyring::add_key(const std::string& data_folder, const SealingKey& key) {
  SecretService* service = state_->service.get();
  // Asking for the default collection by its alias never creates one, and a
  // locked one is left alone: either would raise the desktop's prompt, which
  // may still complete after this call has given up on it.
  const auto found = state_->wait([&](GCancellable* cancel, GAsyncReadyCallback done, gpointer slot) {
    secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancel, done, slot);
  });
  GError* raw_error = nullptr;
  const Owned<SecretCollection> collection(secret_collection_for_alias_finish(found.get(), &raw_error));
  const Owned<GError> error(raw_error);
  if (error) return std::unexpected(describe(error.get(), "the Secret Service did not answer"));
  // A missing alias comes back as null without an error, hence the separate check.
  if (!collection) return std::unexpected("the Secret Service has no default collection");
  if (secret_collection_get_locked(collection.get())) return std::unexpected("the default collection is locked");

  const auto attributes = attributes_of(data_folder);
  const std::string item_id = fresh_item_id();
  // Sets this item's attributes apart from those of earlier keys for the same folder.
  g_hash_table_insert(attributes.get(), g_strdup("key-id"), g_strdup(item_id.c_str()));
  const std::string label = "Tesk Launcher token key (" + data_folder + ")";
  std::string hex = key_to_hex(key);
  // -1 means the text ends at its null. The value keeps its own copy, so the hex can be wiped
  // right after.
  const Owned<SecretValue> value(secret_value_new(hex.c_str(), -1, "text/plain"));
  OPENSSL_cleanse(hex.data(), hex.size());
  const auto created = state_->wait([&](GCancellable* cancel, GAsyncReadyCallback done, gpointer slot) {
    secret_item_create(collection.get(), &kSchema, attributes.get(), label.c_str(), value.get(),
                       SECRET_ITEM_CREATE_NONE, cancel, done, slot);
  });
  GError* raw_create_error = nullptr;
  const Owned<SecretItem> item(secret_item_create_finish(created.get(), &raw_create_error));
  const Owned<GError> create_error(raw_create_error);
  if (!item) return std::unexpected(describe(create_error.get(), "the Secret Service did not keep the key"));
  return {};
}

}  // namespace tesk::platform::sealing
