/*
 * Serves favourites and backups from memory, each kept as a list of JSON items plus a map from id
 * to the document text. The list routes wrap the items in a page with a quota, and the download
 * routes look the id up in the map alone, so list and map can hold different ids. One mutex guards
 * all four containers, and each handler holds it until its response is built.
 */
#include "fakes/online/config_cloud.h"

#include <algorithm>

namespace tesk::test::online {
namespace {

using json = nlohmann::json;

// Everything fits on one page, and the caller names the quota member. Three favourites give used 3
// and limit 20; the limit is only reported, since adding an item doesn't check it.
FakeHttpResponse list_of(const std::vector<json>& items, const char* quota) {
  return FakeHttpResponse::json(
      200, {{"items", items}, {"totalPages", 1}, {quota, {{"used", items.size()}, {"limit", 20}}}});
}

FakeHttpResponse document_of(const std::map<std::string, std::string>& documents, const RouteCall& call) {
  const auto found = documents.find(call.params.at("id"));
  if (found == documents.end()) return FakeHttpResponse::error(404, "NOT_FOUND");
  return FakeHttpResponse::bytes(200, found->second, "application/json");
}

}  // namespace

void ConfigCloud::add_favorite(json item, std::string document) {
  const std::scoped_lock lock(mutex_);
  // The document is filed first because the id is read from item, which the next line moves away.
  favoriteDocuments_[item.value("id", std::string())] = std::move(document);
  favorites_.push_back(std::move(item));
}

void ConfigCloud::add_backup(json item, std::string document) {
  const std::scoped_lock lock(mutex_);
  backupDocuments_[item.value("id", std::string())] = std::move(document);
  backups_.push_back(std::move(item));
}

void ConfigCloud::reset() {
  const std::scoped_lock lock(mutex_);
  favorites_.clear();
  backups_.clear();
  favoriteDocuments_.clear();
  backupDocuments_.clear();
}

std::shared_ptr<ConfigCloud> install_config_cloud(OnlineFake& fake) {
  auto cloud = std::make_shared<ConfigCloud>();
  std::weak_ptr<ConfigCloud> weak = cloud;
  fake.on_reset([weak] {
    if (auto alive = weak.lock()) alive->reset();
  });
  fake.route("GET", "/v1/community/favorites", [cloud](const RouteCall&) {
    const std::scoped_lock lock(cloud->mutex_);
    return list_of(cloud->favorites_, "favoriteQuota");
  });
  fake.route("GET", "/v1/community/backups", [cloud](const RouteCall&) {
    const std::scoped_lock lock(cloud->mutex_);
    return list_of(cloud->backups_, "backupQuota");
  });
  fake.route("GET", "/v1/community/favorites/:id", [cloud](const RouteCall& call) {
    const std::scoped_lock lock(cloud->mutex_);
    return document_of(cloud->favoriteDocuments_, call);
  });
  fake.route("GET", "/v1/community/backups/:id", [cloud](const RouteCall& call) {
    const std::scoped_lock lock(cloud->mutex_);
    return document_of(cloud->backupDocuments_, call);
  });
  fake.route("PUT", "/v1/community/favorites/:id", [cloud](const RouteCall& call) {
    const std::scoped_lock lock(cloud->mutex_);
    const auto id = call.params.at("id");
    const bool known = std::any_of(cloud->favorites_.begin(), cloud->favorites_.end(),
                                   [&](const json& item) { return item.value("id", std::string()) == id; });
    // Repeating a PUT leaves the list as it is. A new id is listed with itself as title and gets
    // no document, so downloading it answers 404 unless add_favorite stored one under that id.
    if (!known) cloud->favorites_.push_back({{"id", id}, {"title", id}});
    return FakeHttpResponse::json(200, {{"favorited", true}, {"id", id}});
  });
  fake.route("DELETE", "/v1/community/favorites/:id", [cloud](const RouteCall& call) {
    const std::scoped_lock lock(cloud->mutex_);
    const auto id = call.params.at("id");
    // An unknown id removes nothing and still gets 200. Only the list entry goes; the stored
    // document stays.
    std::erase_if(cloud->favorites_, [&](const json& item) { return item.value("id", std::string()) == id; });
    return FakeHttpResponse::json(200, {{"favorited", false}, {"id", id}});
  });
  return cloud;
}

}  // namespace tesk::test::online
