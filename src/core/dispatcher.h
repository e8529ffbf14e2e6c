#pragma once
// The one entry point of page commands. A call is a name, a JSON object of
// camelCase arguments or a raw byte body, the request headers, and a reply that
// is answered exactly once. Subsystems register their commands; names that no
// subsystem registered answer "Command <name> not found".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/errors.h"

namespace tesk::core {

struct Core;
class AppHandle;

struct RawBody {
  std::string bytes;
  // Larger than the transport reads: the bytes were left unread, and the
  // command answers with its own refusal of a body that large.
  bool over_limit = false;
};

struct Call {
  std::string name;
  std::variant<nlohmann::json, RawBody> payload = nlohmann::json::object();
  std::vector<std::pair<std::string, std::string>> headers{};  // names lower case

  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

// The answer to a call: a JSON value, a CommandError, or one of the plain-text
// rejections of the dispatcher itself.
struct Reply {
  enum class Kind { Value, Error, Text };
  Kind kind = Kind::Value;
  std::string body;  // JSON text for Value and Error, the text itself for Text

  // Replies keep the key order in which the command built its record.
  [[nodiscard]] static Reply value(const nlohmann::ordered_json& value);
  [[nodiscard]] static Reply error(const CommandError& error);
  [[nodiscard]] static Reply text(std::string text);
};
using ReplyFn = std::function<void(Reply)>;

// A rejection before the command's work starts, or the command's own failure.
using Rejection = std::variant<CommandError, std::string>;
using Outcome = std::expected<nlohmann::ordered_json, Rejection>;

// Typed access to the named arguments of one call, with the dispatcher's exact
// rejection texts.
class Args {
 public:
  Args(std::string_view command, const Call& call);

  // Missing key -> "... missing required key <key>"; wrong type -> the JSON
  // reader's description; a raw body -> "... used a bytes payload".
  [[nodiscard]] std::expected<std::string, std::string> text(std::string_view key) const;
  [[nodiscard]] std::expected<bool, std::string> boolean(std::string_view key) const;
  [[nodiscard]] std::expected<std::int64_t, std::string> integer(std::string_view key) const;
  [[nodiscard]] std::expected<std::uint64_t, std::string> unsigned_integer(std::string_view key) const;
  // Any JSON value under the key (lists and records that the command reads itself).
  [[nodiscard]] std::expected<nlohmann::json, std::string> value(std::string_view key) const;
  // Missing or null -> nothing.
  [[nodiscard]] std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;
  [[nodiscard]] std::expected<std::optional<bool>, std::string> optional_boolean(std::string_view key) const;
  [[nodiscard]] std::expected<std::optional<std::int64_t>, std::string> optional_integer(std::string_view key) const;

  // "invalid args `<key>` for command `<name>`: <reason>", for record types
  // that a command converts itself.
  [[nodiscard]] std::string invalid(std::string_view key, std::string_view reason) const;

  [[nodiscard]] const Call& call() const { return call_; }

 private:
  std::string command_;
  const Call& call_;
};

struct CommandContext {
  std::shared_ptr<Core> core;
  AppHandle& app;
};

using SyncHandler = std::function<Outcome(CommandContext&, const Args&)>;
// Runs on the blocking pool.
using AsyncHandler = std::function<Outcome(CommandContext&, const Args&)>;

class BlockingPool;
class TaskGate;

class Dispatcher {
 public:
  Dispatcher(std::shared_ptr<Core> core, AppHandle& app);
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  void add_sync(std::string name, SyncHandler handler);
  void add_async(std::string name, AsyncHandler handler);
  // At most `at_once` calls of this command run at a time; later ones wait
  // for one of them to end without holding one of the pool's threads.
  void add_async(std::string name, AsyncHandler handler, std::size_t at_once);

  // Called on the event-loop thread. Synchronous commands answer before it
  // returns; asynchronous ones answer later from the pool. Returns whether the
  // name was known (unknown names are answered with the not-found text).
  bool dispatch(Call call, ReplyFn reply);

  [[nodiscard]] bool has(std::string_view name) const;

 private:
  struct Entry {
    bool async = false;
    SyncHandler handler;
    std::shared_ptr<TaskGate> gate{};
  };
  std::shared_ptr<Core> core_;
  AppHandle& app_;
  std::unordered_map<std::string, Entry> commands_;
  std::unique_ptr<BlockingPool> pool_;
};

}  // namespace tesk::core
