#pragma once
// The desktop's file chooser, asked by commands on worker threads.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace tesk::platform {

struct FileFilter {
  std::string name;                   // "ZIP"
  std::vector<std::string> patterns;  // "*.zip"
};

struct FileDialogRequest {
  enum class Kind { Open, Save, Folder };
  Kind kind = Kind::Open;
  std::string title;
  std::optional<std::filesystem::path> folder;  // where the chooser starts
  std::string file_name;                        // the suggested name of a save
  std::vector<FileFilter> filters;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Waits for the user's choice; nothing when the dialog was cancelled.
  [[nodiscard]] virtual std::optional<std::filesystem::path> ask(const FileDialogRequest& request) = 0;
};

// GTK's native chooser. ask() may be called from any thread: the dialog is
// shown on the main thread, the caller waits for the answer (never call it
// from the main thread while holding a lock that thread needs). `parent`
// answers the window the dialog belongs to, or nullptr; it runs on the main
// thread.
[[nodiscard]] std::unique_ptr<FileDialogs> make_native_file_dialogs(std::function<GtkWindow*()> parent);

}  // namespace tesk::platform
