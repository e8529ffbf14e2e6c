/*
 * Gives tests a private folder, small file helpers and environment variables that are put back
 * afterwards. Both classes act in their constructor and undo it in their destructor, so cleanup
 * follows scope and nested overrides of one variable unwind in reverse. The environment belongs to
 * the whole process, so an override is seen by all its threads.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace tesk::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tesk-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in this buffer, so pattern holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only entries behind; make everything removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Changing permissions follows links, so a link is skipped to leave its target's mode alone. A
    // folder gets its owner bits before the iterator steps into it, which lets the walk enter one
    // that was closed.
    if (!it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> leftover_temporaries(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(".tmp") || name.ends_with(".tesk-tmp"))
      found.push_back(it->path().lexically_relative(folder).string());
  }
  // Directory order is unspecified; sorting lets tests compare the list directly. A folder that
  // cannot be opened gives an empty list.
  std::ranges::sort(found);
  return found;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string read_file_if_any(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // With no open file this inserts nothing and only marks content as failed, so a missing file and
  // an empty one look the same.
  content << in.rdbuf();
  return content.str();
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
  if (const char* old = ::getenv(name_.c_str())) {
    // Kept apart from the text so that a variable set to "" comes back as empty rather than unset.
    had_value_ = true;
    old_value_ = old;
  }
  if (value)
    ::setenv(name_.c_str(), value, 1);
  else
    ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (had_value_)
    ::setenv(name_.c_str(), old_value_.c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

}  // namespace tesk::test
