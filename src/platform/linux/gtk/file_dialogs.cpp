/*
 * Shows the native file dialogs and blocks the caller until the user has answered, whichever
 * thread asks. GTK work stays with the thread that owns the default main context: if that thread
 * asks, the dialog runs in place. Another thread puts a Pending on the heap, queues show_pending
 * on that context and waits on a future. on_response fulfils the promise and frees both the
 * Pending and the chooser.
 */
#include "platform/file_dialogs.h"

#include <gtk/gtk.h>

#include <future>
#include <utility>

namespace tesk::platform {

namespace {

using Answer = std::optional<std::filesystem::path>;

// The caller owns the returned chooser and must unref it once the answer has been read; closing
// the dialog does not free it.
GtkFileChooserNative* make_chooser(const FileDialogRequest& request, GtkWindow* parent) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = "_Open";
  switch (request.kind) {
    case FileDialogRequest::Kind::Open:
      break;
    case FileDialogRequest::Kind::Save:
      action = GTK_FILE_CHOOSER_ACTION_SAVE;
      accept = "_Save";
      break;
    case FileDialogRequest::Kind::Folder:
      action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
      accept = "_Select";
      break;
  }
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(request.title.c_str(), parent, action, accept, "_Cancel");
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  // Modal only makes sense relative to a window, so a dialog without a parent is left non-modal.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), parent != nullptr);
  gtk_file_chooser_set_local_only(files, TRUE);
  if (request.folder) gtk_file_chooser_set_current_folder(files, request.folder->c_str());
  if (request.kind == FileDialogRequest::Kind::Save) {
    // The dialog itself asks before an existing file is chosen, so that question comes before the
    // answer is returned.
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    if (!request.file_name.empty()) gtk_file_chooser_set_current_name(files, request.file_name.c_str());
  }
  for (const auto& filter : request.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& pattern : filter.patterns) gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    gtk_file_chooser_add_filter(files, gtk_filter);  // takes the floating reference
  }
  return chooser;
}

// Must run before the chooser is unreferenced, as the name is read from it. Cancelling and closing
// the dialog both give nullopt.
Answer chosen_file(GtkFileChooserNative* chooser, gint response) {
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
  if (name == nullptr) return std::nullopt;  // a location that is not a local file
  Answer answer = std::filesystem::path(name);
  g_free(name);
  return answer;
}

// One dialog on its way from a worker to the main thread and back.
struct Pending {
  FileDialogRequest request;
  std::function<GtkWindow*()> parent;
  std::promise<Answer> answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  auto* chooser = GTK_FILE_CHOOSER_NATIVE(dialog);
  // Wakes the waiting worker. The future keeps the shared state alive, so the Pending can be
  // deleted right after.
  pending->answer.set_value(chosen_file(chooser, response));
  delete pending;
  g_object_unref(chooser);
}

// Runs once in the main context; G_SOURCE_REMOVE keeps the idle source from showing the dialog
// again. The parent window is looked up here, not in the worker, because GTK objects belong to
// this thread. From the signal connection on, on_response owns the Pending.
gboolean show_pending(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GtkFileChooserNative* chooser = make_chooser(pending->request, pending->parent ? pending->parent() : nullptr);
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return G_SOURCE_REMOVE;
}

class NativeFileDialogs final : public FileDialogs {
 public:
  explicit NativeFileDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  Answer ask(const FileDialogRequest& request) override {
    // Waiting on the future here would deadlock, since this thread is the one that would have to
    // run show_pending.
    if (g_main_context_is_owner(g_main_context_default())) {
      // Already on the main thread: a nested loop keeps the window drawn.
      GtkFileChooserNative* chooser = make_chooser(request, parent_ ? parent_() : nullptr);
      const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));
      Answer answer = chosen_file(chooser, response);
      g_object_unref(chooser);
      return answer;
    }
    auto* pending = new Pending{request, parent_, {}};
    // Taken before queueing: once the idle source is added, the main thread may answer and delete
    // the Pending at any moment.
    auto answer = pending->answer.get_future();
    g_idle_add_full(G_PRIORITY_DEFAULT, show_pending, pending, nullptr);
    // Returns only if the default main context is being iterated and the dialog gets a response;
    // there is no timeout.
    return answer.get();
  }

 private:
  std::function<GtkWindow*()> parent_;
};

}  // namespace

std::unique_ptr<FileDialogs> make_native_file_dialogs(std::function<GtkWindow*()> parent) {
  return std::make_unique<NativeFileDialogs>(std::move(parent));
}

}  // namespace tesk::platform
