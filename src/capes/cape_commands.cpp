/*
 * Connects the page's cape commands to the code that carries them out. A handler reads its
 * arguments, checks them and passes them on; those that upload, rename or delete a cape go through
 * send_cape_change and answer with a whole view, not just the changed cape. An argument that
 * cannot be read is returned as a core::Rejection, while failures further on come back as the
 * error of the step that failed.
 */
#include "capes/cape_commands.h"

#include <limits>
#include <vector>

#include "capes/cape_download.h"
#include "capes/cape_images.h"
#include "capes/capes_views.h"
#include "capes/change_flow.h"
#include "capes/selection.h"
#include "capes/view_json.h"
#include "core/app_handle.h"
#include "core/try.h"

namespace tesk::capes {
namespace {

using core::Args;
using core::CommandContext;
using core::Outcome;
using json = nlohmann::json;

// Shared ending of the handlers that answer with a view: an error passes through unchanged, a view
// becomes its JSON form.
Outcome view_outcome(core::Result<CapesView> view) {
  if (!view) return std::unexpected(view.error());
  return capes_view_json(*view);
}

std::expected<std::uint32_t, std::string> u32_arg(const Args& args, std::string_view key) {
  auto value = args.unsigned_integer(key);
  if (!value) return std::unexpected(value.error());
  // The range has to be checked before the cast, which would wrap silently: 4294967296 would
  // arrive as 0.
  if (*value > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(args.invalid(key, "invalid value: integer `" + std::to_string(*value) + "`, expected u32"));
  return static_cast<std::uint32_t>(*value);
}

std::expected<std::vector<std::uint32_t>, std::string> delays_arg(const Args& args) {
  auto value = args.value("delays");
  if (!value) return std::unexpected(value.error());
  if (!value->is_array()) return std::unexpected(args.invalid("delays", "invalid type: expected a sequence"));
  std::vector<std::uint32_t> delays;
  for (const json& element : *value) {
    // nlohmann keeps signed and unsigned integers apart, so a non-negative number is accepted in
    // either form. -1 and 2.5 fail here, 4294967296 fails the range check that follows, and a
    // single bad element rejects the whole list. An empty array passes and gives an empty list.
    const bool fits = element.is_number_unsigned() || (element.is_number_integer() && element.get<std::int64_t>() >= 0);
    if (!fits || element.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
      return std::unexpected(args.invalid("delays", "invalid value: expected u32"));
    delays.push_back(element.get<std::uint32_t>());
  }
  return delays;
}

// Unwraps an argument or returns its rejection from the handler.
#define TESK_ARG(name, expression) \
  auto name = (expression);        \
  if (!name) return std::unexpected(core::Rejection(std::move(name.error())))

Outcome upload_cape(CommandContext& context, const Args& args) {
  // The arguments are all read before the first check of their content, so a missing request id is
  // reported ahead of a bad picture.
  TESK_ARG(account, args.text("account"));
  TESK_ARG(name, args.text("name"));
  TESK_ARG(png, args.text("pngBase64"));
  TESK_ARG(request_id, args.text("requestId"));
  TESK_TRY(check_cape_png(*png));
  auto trimmed = TESK_TRY(check_cape_name(*name));
  // The name that is sent is the one returned by check_cape_name, not the text the page passed in.
  nlohmann::ordered_json body = {{"name", trimmed}, {"pngBase64", *png}};
  return view_outcome(
      send_cape_change(*context.core, *account, "POST", "/v1/community/capes", json(body), std::move(*request_id)));
}

Outcome upload_animated_cape(CommandContext& context, const Args& args) {
  TESK_ARG(account, args.text("account"));
  TESK_ARG(key, args.text("key"));
  TESK_ARG(png, args.text("pngBase64"));
  TESK_ARG(frames, u32_arg(args, "frames"));
  TESK_ARG(delays, delays_arg(args));
  TESK_ARG(revision, args.integer("revision"));
  TESK_ARG(request_id, args.text("requestId"));
  // The id is taken from the key before anything is sent, because it becomes part of the request
  // path.
  auto id = TESK_TRY(cape_key_id(*key, "animated"));
  TESK_TRY(check_cape_png(*png));
  // An animation has 2 to 64 frames with exactly one delay for each, and a delay lies between 2
  // and 100 inclusive. Three frames with delays [5, 5] are refused, and so are two frames with [1,
  // 5]. The lower bound on frames also rules out an empty delay list.
  if (*frames < 2 || *frames > 64 || *frames != delays->size())
    return std::unexpected(core::error_key("cape.invalidImage"));
  for (const std::uint32_t delay : *delays)
    if (delay < 2 || delay > 100) return std::unexpected(core::error_key("cape.invalidImage"));
  // Keys in ascending order, as every body of the cape service.
  const json body = {{"delays", *delays}, {"expectedRevision", *revision}, {"frames", *frames}, {"pngBase64", *png}};
  return view_outcome(send_cape_change(*context.core, *account, "PUT", "/v1/community/capes/animated/" + id, body,
                                       std::move(*request_id)));
}

Outcome rename_cape(CommandContext& context, const Args& args) {
  TESK_ARG(account, args.text("account"));
  TESK_ARG(key, args.text("key"));
  TESK_ARG(name, args.text("name"));
  TESK_ARG(revision, args.integer("revision"));
  auto id = TESK_TRY(cape_key_id(*key, "custom"));
  auto trimmed = TESK_TRY(check_cape_name(*name));
  const json body = {{"expectedRevision", *revision}, {"name", trimmed}};
  // Unlike the two uploads, renaming and deleting take no request id from the page and pass none
  // on.
  return view_outcome(
      send_cape_change(*context.core, *account, "PUT", "/v1/community/capes/" + id, body, std::nullopt));
}

Outcome delete_cape(CommandContext& context, const Args& args) {
  TESK_ARG(account, args.text("account"));
  TESK_ARG(key, args.text("key"));
  TESK_ARG(revision, args.integer("revision"));
  auto id = TESK_TRY(cape_key_id(*key, "custom"));
  // This request has no body, so the revision travels in the query string instead of as
  // "expectedRevision".
  return view_outcome(send_cape_change(*context.core, *account, "DELETE",
                                       "/v1/community/capes/" + id + "?revision=" + std::to_string(*revision),
                                       std::nullopt, std::nullopt));
}

Outcome download(CommandContext& context, const Args& args) {
  TESK_ARG(account, args.text("account"));
  TESK_ARG(key, args.text("key"));
  // The dialogs are passed as a pointer that may be null; download_cape turns that into an error
  // when it needs them. The reply is true for a saved file and false for a cancelled dialog.
  auto saved = TESK_TRY(download_cape(*context.core, context.app.file_dialogs(), *account, *key));
  return nlohmann::ordered_json(saved);
}

Outcome image(CommandContext& context, const Args& args) {
  TESK_ARG(key, args.text("key"));
  auto picture = TESK_TRY(cape_image(*context.core, *key));
  // A cape without a picture is a successful answer of null, which the page can tell apart from an
  // error.
  if (!picture) return nlohmann::ordered_json(nullptr);
  return nlohmann::ordered_json(*picture);
}

#undef TESK_ARG

}  // namespace

void register_cape_commands(core::Dispatcher& dispatcher, std::shared_ptr<const CapeServices> services) {
  // The lambda holds its own shared_ptr copy, so the services stay alive as long as the registered
  // handler does, whatever the caller does with its pointer.
  dispatcher.add_async("capes", [services](CommandContext& context, const Args& args) -> Outcome {
    auto refresh = args.boolean("refresh");
    if (!refresh) return std::unexpected(core::Rejection(std::move(refresh.error())));
    return view_outcome(capes_view(*context.core, *refresh, *services));
  });
  dispatcher.add_async("wear_cape", [services](CommandContext& context, const Args& args) -> Outcome {
    auto key = args.text("key");
    if (!key) return std::unexpected(core::Rejection(std::move(key.error())));
    return view_outcome(wear_cape(*context.core, *key, *services));
  });
  // The remaining handlers need nothing beyond the command context and are registered as plain
  // functions.
  dispatcher.add_async("cape_image", image);
  dispatcher.add_async("upload_cape", upload_cape);
  dispatcher.add_async("upload_animated_cape", upload_animated_cape);
  dispatcher.add_async("rename_cape", rename_cape);
  dispatcher.add_async("delete_cape", delete_cape);
  dispatcher.add_async("download_cape", download);
}

}  // namespace tesk::capes
