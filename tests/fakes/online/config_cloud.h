#pragma once
// The player's shared configurations on the online-service fake: favourites
// (listed, added with PUT, removed with DELETE, downloaded) and private
// backups (listed and downloaded), the same for every player. Tests set them
// through the handle.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/online/online_fake.h"

namespace tesk::test::online {

class ConfigCloud {
 public:
  // A favourite's or backup's list item and the document it downloads.
  void add_favorite(nlohmann::json item, std::string document);
  void add_backup(nlohmann::json item, std::string document);
  void reset();

 private:
  friend std::shared_ptr<ConfigCloud> install_config_cloud(OnlineFake& fake);
  std::mutex mutex_;
  std::vector<nlohmann::json> favorites_;
  std::vector<nlohmann::json> backups_;
  std::map<std::string, std::string> favoriteDocuments_;
  std::map<std::string, std::string> backupDocuments_;
};

std::shared_ptr<ConfigCloud> install_config_cloud(OnlineFake& fake);

}  // namespace tesk::test::online
