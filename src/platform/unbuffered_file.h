#pragma once
// A file written straight through to the system on every call, for logs that
// must hold every line even when the process dies.

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/linux/fd.h"

namespace tesk::platform {

class UnbufferedFile {
 public:
  UnbufferedFile(UnbufferedFile&& other) noexcept;
  UnbufferedFile& operator=(UnbufferedFile&& other) noexcept;
  UnbufferedFile(const UnbufferedFile&) = delete;
  UnbufferedFile& operator=(const UnbufferedFile&) = delete;
  ~UnbufferedFile();

  // Creates the file or empties it; the handle is not inherited by child processes.
  [[nodiscard]] static std::expected<UnbufferedFile, std::error_code> create(const std::filesystem::path& path);

  // Writes all bytes with as few system calls as the system allows.
  [[nodiscard]] std::error_code write_all(std::string_view bytes);

 private:
  explicit UnbufferedFile(int handle) : handle_(handle) {}
  Fd handle_;
};

}  // namespace tesk::platform
