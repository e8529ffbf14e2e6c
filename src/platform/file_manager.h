#pragma once
// The desktop's file manager as commands use it: showing a file in its folder
// and moving a file to the trash (never deleting it outright).

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace tesk::platform {

class FileManager {
 public:
  virtual ~FileManager() = default;
  // Opens the file's folder with the file selected (or just the folder where
  // the file manager cannot select). The error is the desktop's text.
  [[nodiscard]] virtual std::expected<void, std::string> reveal(const std::filesystem::path& item) = 0;
  // Moves the file to the user's trash, where it can be restored from.
  [[nodiscard]] virtual std::expected<void, std::string> trash(const std::filesystem::path& item) = 0;
};

// Moves a file to the freedesktop trash through GIO. Any thread may call it.
[[nodiscard]] std::expected<void, std::string> move_to_trash(const std::filesystem::path& item);

// reveal through the FileManager1 D-Bus request (reveal.h), trash through GIO.
[[nodiscard]] std::unique_ptr<FileManager> make_desktop_file_manager();

}  // namespace tesk::platform
