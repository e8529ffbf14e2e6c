// The desktop services the shell owns, against real peers: a private D-Bus
// session bus with a stand-in file manager, a stand-in folder opener found
// through the desktop's own application lookup, and GTK's file chooser.

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_dialogs.h"
#include "platform/reveal.h"
#include "support/polling.h"
#include "support/temp_dir.h"

namespace tesk::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ShowItems has no out arguments, so its reply is empty. The two in arguments are what the handler
// unpacks as (as&s).
constexpr const char* kFileManagerXml = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startupId" direction="in"/>
    </method>
  </interface>
</node>)";

// org.freedesktop.FileManager1 on the bus, served on a thread of its own so the
// blocking call under test gets its answer.
class FakeFileManager {
 public:
  // Blocks until the serving thread reports, so on return the bus name is owned or setup has
  // failed, and context_ and loop_ are ready for the destructor to read.
  explicit FakeFileManager(const std::string& bus_address) {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, bus_address, &ready] { serve(bus_address, ready); });
    ready_ = started.get();
  }
  ~FakeFileManager() {
    // A null loop means setup failed and the thread ends by itself; only the join is left to do.
    if (loop_ != nullptr) {
      // The quit is queued on the thread's own context and so runs inside the loop. A direct
      // g_main_loop_quit that came before g_main_loop_run would be lost.
      g_main_context_invoke(
          context_,
          [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop_);
    }
    // Joined before the members go, because the method handler uses mutex_ and shown_.
    thread_.join();
  }

  [[nodiscard]] bool ready() const { return ready_; }
  std::vector<std::string> shown() {
    const std::scoped_lock lock(mutex_);
    return shown_;
  }

 private:
  void serve(const std::string& address, std::promise<bool>& ready) {
    context_ = g_main_context_new();
    // Must come before the object is registered: GDBus delivers its method calls to the context
    // that is the thread's default at registration.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer self) {
          GVariantIter* uris = nullptr;
          const gchar* startup = nullptr;
          // The iterator is owned here and freed below; the strings read with &s only borrow from
          // the parameters, so emplace_back has to copy them.
          g_variant_get(parameters, "(as&s)", &uris, &startup);
          const gchar* uri = nullptr;
          auto* manager = static_cast<FakeFileManager*>(self);
          while (g_variant_iter_next(uris, "&s", &uri)) {
            const std::scoped_lock lock(manager->mutex_);
            manager->shown_.emplace_back(uri);
          }
          g_variant_iter_free(uris);
          // Answers after the URIs are stored, so a caller that waited for the reply finds them in
          // shown().
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    // The order of the checks matters: node is dereferenced only once it is known to be non-null.
    // A registration id of 0 means failure.
    bool ok = bus != nullptr && node != nullptr &&
              g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                                this, nullptr, nullptr) != 0;
    // The name is requested only after the object is registered, so nobody can reach the name and
    // find no object behind it.
    if (ok) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.FileManager1", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      // Stays 0 when the call fails, which then counts as not owning the name.
      guint32 answer = 0;
      if (reply != nullptr) {
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
      }
      ok = answer == 1;  // primary owner
    }
    g_clear_error(&error);
    // Created before the promise is set, so the destructor sees a loop exactly when one is going
    // to run.
    if (ok) loop_ = g_main_loop_new(context_, FALSE);
    ready.set_value(ok);
    if (ok) g_main_loop_run(loop_);
    if (loop_ != nullptr) g_main_loop_unref(loop_);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (bus != nullptr) {
      // Closing the connection makes the bus release the name, so a later test finds no file
      // manager there.
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  // Started in the constructor body, when the members declared below are already initialised.
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool ready_ = false;
  // Guards shown_, which the serving thread fills and the test thread reads.
  std::mutex mutex_;
  std::vector<std::string> shown_;
};

// A private session bus and a user data folder whose only folder opener
// writes the URI it was given to a file. Environment set once for the
// process: GIO reads both the first time it needs them.
class DesktopReveal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    // Service folders only under the test's own data folders: nothing
    // installed on this machine is started by the bus in place of the stand-ins.
    const std::string command = "XDG_DATA_HOME='" + (*dir_ / "data").string() + "' XDG_DATA_DIRS='" +
                                (*dir_ / "none").string() +
                                "' dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null";
    // With --fork the command returns once the daemon is in the background, having printed the
    // address on one line and the process id on the next.
    FILE* daemon = ::popen(command.c_str(), "r");
    char address[512] = {};
    char pid[64] = {};
    if (daemon != nullptr) {
      if (std::fgets(address, sizeof address, daemon) != nullptr) std::fgets(pid, sizeof pid, daemon);
      ::pclose(daemon);
    }
    // Empty when the daemon could not start, which makes SetUp skip each test. Otherwise fgets has
    // kept the line end, which is not part of the address.
    address_ = std::string(address);
    if (!address_.empty() && address_.back() == '\n') address_.pop_back();
    // Gives 0 for an empty string. The check for a positive id at teardown matters, since kill
    // with 0 would signal this process's whole group.
    daemon_pid_ = std::atoi(pid);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);

    const fs::path opener = *dir_ / "open-folder";
    // Appends its first argument and a line end; the test waits for that line end as the sign of a
    // finished write.
    test::write_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (*dir_ / "opened.log").string() + "'\n");
    fs::permissions(opener, fs::perms::owner_all);
    test::write_file(*dir_ / "data" / "applications" / "tesk-test-folders.desktop",
                     "[Desktop Entry]\nType=Application\nName=Folders\nExec=" + opener.string() +
                         " %u\nMimeType=inode/directory;\n");
    test::write_file(*dir_ / "config" / "mimeapps.list",
                     "[Default Applications]\ninode/directory=tesk-test-folders.desktop\n");
    ::setenv("XDG_DATA_HOME", (*dir_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (*dir_ / "config").c_str(), 1);
  }
  static void TearDownTestSuite() {
    // GIO's shared connection (the folder opener used it) would end this
    // process when the bus goes.
    if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(shared, FALSE);
      // Gives back the reference that g_bus_get_sync added.
      g_object_unref(shared);
    }
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (daemon_pid_ > 0) ::kill(daemon_pid_, SIGTERM);
    delete dir_;
  }
  void SetUp() override {
    if (address_.empty()) GTEST_SKIP() << "dbus-daemon did not start (Debian dbus-daemon)";
  }

  static inline test::TempDir* dir_ = nullptr;
  static inline std::string address_;
  static inline pid_t daemon_pid_ = -1;
};

TEST_F(DesktopReveal, TheFileManagerIsAskedToShowTheItem) {
  FakeFileManager manager(address_);
  ASSERT_TRUE(manager.ready());
  // The space and the # are chosen to need escaping: they must arrive as %20 and %23, as a bare #
  // would start a fragment in the URI.
  const fs::path item = *dir_ / "shots" / "a shot #1.png";
  test::write_file(item, "png");
  ASSERT_TRUE(reveal_in_file_manager(item));
  EXPECT_EQ(manager.shown(),
            std::vector<std::string>{"file://" + (*dir_).path().string() + "/shots/a%20shot%20%231.png"});
  // Shows that the folder opener was not used as well. The folder is shared by the suite, so this
  // has to run before the next test, which creates the log.
  EXPECT_FALSE(fs::exists(*dir_ / "opened.log"));
}

TEST_F(DesktopReveal, WithoutAFileManagerTheItemsFolderIsOpened) {
  const fs::path item = *dir_ / "logs" / "latest.log";
  test::write_file(item, "log");
  ASSERT_TRUE(reveal_in_file_manager(item));
  EXPECT_TRUE(test::wait_until([&] { return fs::exists(*dir_ / "opened.log"); }, 20s));
  // The shell creates the log before printf writes to it, so the file can exist while still empty.
  test::wait_until([&] { return test::read_file_if_any(*dir_ / "opened.log").find('\n') != std::string::npos; }, 5s);
  const std::string opened = test::read_file_if_any(*dir_ / "opened.log");
  // The opener may be handed the URI or the path it names.
  EXPECT_TRUE(opened == "file://" + (*dir_ / "logs").string() + "\n" || opened == (*dir_ / "logs").string() + "\n")
      << opened;
}

// GTK's own chooser (no portal under Xvfb), found among the windows and
// answered as a user would.
GtkFileChooser* open_chooser() {
  // The list belongs to the caller but the windows in it do not, so only the list is freed.
  GList* windows = gtk_window_list_toplevels();
  GtkFileChooser* found = nullptr;
  // An unmapped chooser is passed over, so the result is null until one is on screen.
  for (GList* it = windows; it != nullptr; it = it->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_mapped(GTK_WIDGET(it->data)))
      found = GTK_FILE_CHOOSER(it->data);
  g_list_free(windows);
  return found;
}

class DesktopFileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr || !gtk_init_check(nullptr, nullptr))
      GTEST_SKIP() << "needs a display: run under xvfb-run -a";
    ::setenv("GTK_USE_PORTAL", "0", 1);
  }

  // Asks from a worker thread while this (main) thread runs GTK and answers
  // the chooser with `answer`.
  std::optional<fs::path> ask_and_answer(const FileDialogRequest& request,
                                         const std::function<void(GtkFileChooser*)>& answer) {
    // Held by the worker too: a chooser that never shows must not hang the test.
    std::shared_ptr<FileDialogs> dialogs = make_native_file_dialogs({});
    // Shared with the detached worker, which may still set the answer after this method has given
    // up and returned.
    auto answer_promise = std::make_shared<std::promise<std::optional<fs::path>>>();
    auto result = answer_promise->get_future();
    std::thread([dialogs, request, answer_promise] { answer_promise->set_value(dialogs->ask(request)); }).detach();
    // One limit of 30 seconds covers both waits: for the chooser to show and for the answer to
    // arrive.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    GtkFileChooser* chooser = nullptr;
    while (chooser == nullptr && std::chrono::steady_clock::now() < deadline) {
      while (gtk_events_pending()) gtk_main_iteration();
      chooser = open_chooser();
      if (chooser == nullptr) std::this_thread::sleep_for(10ms);
    }
    // EXPECT with a plain return, since ASSERT works only in functions that return void.
    EXPECT_NE(chooser, nullptr) << "no chooser appeared";
    if (chooser == nullptr) return std::nullopt;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), request.title.c_str());
    answer(chooser);
    // GTK events keep running after the response, so that whatever the dialog still has to do can
    // finish and the worker gets its answer.
    while (result.wait_for(0ms) != std::future_status::ready && std::chrono::steady_clock::now() < deadline) {
      while (gtk_events_pending()) gtk_main_iteration();
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(result.wait_for(0ms), std::future_status::ready);
    // Without this check, get() would block forever on a worker that never answers.
    if (result.wait_for(0ms) != std::future_status::ready) return std::nullopt;
    return result.get();
  }

  test::TempDir dir_;
};

TEST_F(DesktopFileDialogs, ASaveAnswersTheChosenPathToTheWaitingWorker) {
  const fs::path target = dir_ / "diagnostics.zip";
  FileDialogRequest request{
      FileDialogRequest::Kind::Save, "Save diagnostics", dir_.path(), "tesk.zip", {{"ZIP", {"*.zip"}}}};
  const auto chosen = ask_and_answer(request, [&](GtkFileChooser* chooser) {
    // The suggested name must be in place before it is replaced; the answer is then the start
    // folder joined with the new name.
    EXPECT_STREQ(gtk_file_chooser_get_current_name(chooser), "tesk.zip");
    gtk_file_chooser_set_current_name(chooser, "diagnostics.zip");
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  });
  EXPECT_EQ(chosen, target);
}

TEST_F(DesktopFileDialogs, ACancelAnswersNothing) {
  FileDialogRequest request{FileDialogRequest::Kind::Folder, "Choose the game folder", dir_.path(), {}, {}};
  const auto chosen = ask_and_answer(
      request, [](GtkFileChooser* chooser) { gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL); });
  // A timeout in ask_and_answer also gives nullopt but records a failure of its own, so the test
  // passes only on a real cancel.
  EXPECT_EQ(chosen, std::nullopt);
}

}  // namespace
}  // namespace tesk::platform
