#include "core/dispatcher.h"

#include <exception>
#include <utility>

#include "core/ascii.h"
#include "core/blocking_pool.h"
#include "core/task_gate.h"

namespace tesk::core {
namespace {

Reply to_reply(Outcome outcome) {
  if (outcome) return Reply::value(*outcome);
  if (auto* error = std::get_if<CommandError>(&outcome.error())) return Reply::error(*error);
  return Reply::text(std::move(std::get<std::string>(outcome.error())));
}

CommandError abnormal_end(std::string description) { return error_task("unknown", TaskError{std::move(description)}); }

// Runs a handler and turns whatever it does into the one reply of the call:
// an exception escaping the command's body answers "unknown" like any other
// body that did not complete.
Reply run_handler(const SyncHandler& handler, CommandContext& context, const Call& call) {
  try {
    const Args args(call.name, call);
    return to_reply(handler(context, args));
  } catch (const std::exception& error) {
    return Reply::error(abnormal_end(error.what()));
  } catch (...) {
    return Reply::error(abnormal_end("the command ended abnormally"));
  }
}

}  // namespace

std::optional<std::string_view> Call::header(std::string_view wanted) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_ascii_case(key, wanted)) return std::string_view(value);
  }
  return std::nullopt;
}

Reply Reply::value(const nlohmann::ordered_json& value) {
  // A stray byte from the outside world must not stop the answer.
  return Reply{Kind::Value, value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

Reply Reply::error(const CommandError& error) { return Reply{Kind::Error, serialize_command_error(error)}; }

Reply Reply::text(std::string text) { return Reply{Kind::Text, std::move(text)}; }

Dispatcher::Dispatcher(std::shared_ptr<Core> core, AppHandle& app)
    : core_(std::move(core)), app_(app), pool_(std::make_unique<BlockingPool>()) {}

// The pool goes first: it finishes the queued bodies, which still answer.
Dispatcher::~Dispatcher() { pool_.reset(); }

void Dispatcher::add_sync(std::string name, SyncHandler handler) {
  commands_.insert_or_assign(std::move(name), Entry{false, std::move(handler)});
}

void Dispatcher::add_async(std::string name, AsyncHandler handler) {
  commands_.insert_or_assign(std::move(name), Entry{true, std::move(handler)});
}

void Dispatcher::add_async(std::string name, AsyncHandler handler, std::size_t at_once) {
  commands_.insert_or_assign(std::move(name),
                             Entry{true, std::move(handler), std::make_shared<TaskGate>(*pool_, at_once)});
}

bool Dispatcher::has(std::string_view name) const { return commands_.contains(std::string(name)); }

bool Dispatcher::dispatch(Call call, ReplyFn reply) {
  const auto found = commands_.find(call.name);
  if (found == commands_.end()) {
    reply(Reply::text("Command " + call.name + " not found"));
    return false;
  }
  const Entry& entry = found->second;

  if (!entry.async) {
    CommandContext context{core_, app_};
    reply(run_handler(entry.handler, context, call));
    return true;
  }

  // The task owns everything it touches, so it outlives this call and the table.
  auto shared_reply = std::make_shared<ReplyFn>(std::move(reply));
  BlockingPool::Task task = [core = core_, &app = app_, handler = entry.handler, call = std::move(call),
                             shared_reply]() mutable {
    CommandContext context{std::move(core), app};
    (*shared_reply)(run_handler(handler, context, call));
  };
  auto refused = [shared_reply](std::string why) { (*shared_reply)(Reply::error(abnormal_end(std::move(why)))); };
  if (entry.gate) {
    entry.gate->submit(std::move(task), std::move(refused));
    return true;
  }
  auto submitted = pool_->submit(std::move(task));
  if (!submitted) refused(std::move(submitted.error()));
  return true;
}

}  // namespace tesk::core
