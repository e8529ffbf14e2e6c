/*
 * Keeps a list of items, their documents, the tags and a page size, and serves them as filtered,
 * paged JSON. Tests change this state through the setters or the control route, and the request
 * handlers read it under the same mutex. The handlers share ownership of the library, so it
 * outlives a caller that drops the handle.
 */
#include "fakes/web_api/config_library.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/text.h"

namespace tesk::test::web {
namespace {

using json = nlohmann::json;

// An empty q or tag does not filter, and when both are given both must match. The title is
// searched as a substring with ASCII case ignored, while a tag must be equal, case included. An
// item without a title fails any non-empty q.
bool matches(const json& item, const std::string& q, const std::string& tag) {
  if (!q.empty() &&
      core::lowered_ascii(item.value("title", std::string())).find(core::lowered_ascii(q)) == std::string::npos)
    return false;
  if (tag.empty()) return true;
  const json tags = item.value("tags", json::array());
  return std::find(tags.begin(), tags.end(), json(tag)) != tags.end();
}

}  // namespace

void ConfigLibrary::set_items(std::vector<json> items) {
  const std::scoped_lock lock(mutex_);
  items_ = std::move(items);
}

void ConfigLibrary::set_document(const std::string& id, std::string bytes) {
  const std::scoped_lock lock(mutex_);
  documents_[id] = std::move(bytes);
}

void ConfigLibrary::set_tags(json tags) {
  const std::scoped_lock lock(mutex_);
  tags_ = std::move(tags);
}

void ConfigLibrary::set_page_size(std::size_t size) {
  const std::scoped_lock lock(mutex_);
  // At least 1, because the page count divides by this size.
  pageSize_ = std::max<std::size_t>(size, 1);
}

void ConfigLibrary::reset() {
  const std::scoped_lock lock(mutex_);
  items_.clear();
  documents_.clear();
  tags_ = json::array();
  // Must stay equal to the member's initial value, so that a reset library behaves like a new one.
  pageSize_ = 10;
}

std::shared_ptr<ConfigLibrary> install_config_library(WebApiFake& fake) {
  auto library = std::make_shared<ConfigLibrary>();
  std::weak_ptr<ConfigLibrary> weak = library;
  fake.on_reset([weak] {
    if (auto alive = weak.lock()) alive->reset();
  });
  fake.route("GET", "/configs/options", [library](const RouteCall&) {
    const std::scoped_lock lock(library->mutex_);
    return FakeHttpResponse::json(200, {{"tags", library->tags_}, {"versions", json::array()}});
  });
  fake.route("GET", "/configs", [library](const RouteCall& call) {
    const auto q = core::percent_decode(call.request.query_value("q").value_or(""));
    const auto tag = core::percent_decode(call.request.query_value("tag").value_or(""));
    const auto page = std::stoul(call.request.query_value("page").value_or("0"));
    const std::scoped_lock lock(library->mutex_);
    std::vector<json> found;
    for (const auto& item : library->items_)
      if (matches(item, q, tag)) found.push_back(item);
    const auto size = library->pageSize_;
    // Rounds up, with a minimum of one page: 11 items at size 10 give (11 + 9) / 10 = 2, and no
    // items give 1.
    const auto pages = std::max<std::size_t>(1, (found.size() + size - 1) / size);
    json items = json::array();
    // Pages count from 0, so page 1 at size 10 covers indexes 10 to 19, cut short by the end of
    // the matches. A page beyond the last one has no items but still reports the totals.
    for (std::size_t i = page * size; i < found.size() && i < (page + 1) * size; ++i) items.push_back(found[i]);
    return FakeHttpResponse::json(200,
                                  {{"items", items}, {"page", page}, {"total", found.size()}, {"totalPages", pages}});
  });
  fake.route("GET", "/configs/:id/download", [library](const RouteCall& call) {
    const std::scoped_lock lock(library->mutex_);
    const auto found = library->documents_.find(call.params.at("id"));
    if (found == library->documents_.end()) return FakeHttpResponse::error(404, "NOT_FOUND");
    return FakeHttpResponse::bytes(200, found->second, "application/json");
  });
  fake.route("POST", "/_fake/configs", [library](const RouteCall& call) {
    const json body = json::parse(call.request.body, nullptr, false);
    if (!body.is_object()) return FakeHttpResponse::error(400, "BAD_REQUEST");
    // A key left out keeps its old value, and items that are given replace the whole list. The
    // setters lock the mutex themselves, so it must not be held here.
    if (body.contains("items")) library->set_items(body["items"].get<std::vector<json>>());
    if (body.contains("tags")) library->set_tags(body["tags"]);
    if (body.contains("pageSize")) library->set_page_size(body["pageSize"].get<std::size_t>());
    // A named copy, because items() refers to the object it is called on and that object has to
    // outlive the loop. Documents are added or replaced by id; the others remain.
    const json documents = body.value("documents", json::object());
    for (const auto& [id, text] : documents.items()) library->set_document(id, text.get<std::string>());
    return FakeHttpResponse::empty(204);
  });
  return library;
}

}  // namespace tesk::test::web
