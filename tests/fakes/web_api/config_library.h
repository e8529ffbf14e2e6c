#pragma once
// The shared configuration library of the web-API fake: its options, pages
// of items filtered by "q" (title, any case) and "tag", and each item's
// document. Tests set it through the handle; the executable through POST
// /_fake/configs {"items"?, "documents"? {id: text}, "tags"?, "pageSize"?}.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/web_api/web_api_fake.h"

namespace tesk::test::web {

class ConfigLibrary {
 public:
  void set_items(std::vector<nlohmann::json> items);
  void set_document(const std::string& id, std::string bytes);
  void set_tags(nlohmann::json tags);
  void set_page_size(std::size_t size);
  void reset();

 private:
  friend std::shared_ptr<ConfigLibrary> install_config_library(WebApiFake& fake);
  std::mutex mutex_;
  std::vector<nlohmann::json> items_;
  std::map<std::string, std::string> documents_;
  nlohmann::json tags_ = nlohmann::json::array();
  std::size_t pageSize_ = 10;
};

std::shared_ptr<ConfigLibrary> install_config_library(WebApiFake& fake);

}  // namespace tesk::test::web
