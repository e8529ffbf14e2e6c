/*
 * Turns settings, account and folders into the game's argument list, and renders such a list as
 * one line for the launch log. build_game_command puts the JVM options and class path before the
 * main class and the game's own options after it, as the java command requires. That list carries
 * the real access token. format_command_line masks it by looking at the argument just before, so
 * both depend on the same option name and on the token following it directly.
 */
#include "game/launch/command_line.h"

#include <algorithm>

#include "game/launch/launch_log.h"

namespace tesk::game {
namespace {

constexpr std::string_view kAccessTokenOption = "--accessToken";
constexpr std::string_view kMasked = "***";

// What the game receives when the account has no token or no uuid.
constexpr std::string_view kMissingValue = "0";

// The JVM searches in this order, so a class found in a library wins over one of the same name in
// the two jars. The separator goes before every entry but the first, so no empty entry arises.
std::string class_path(const GamePaths& paths, const std::vector<std::filesystem::path>& libraries) {
  std::string out;
  const auto add = [&](const std::filesystem::path& entry) {
    if (!out.empty()) out += kClassPathSeparator;
    out += path_text(entry);
  };
  for (const auto& library : libraries) add(library);
  add(paths.minecraft / kGameJarName);
  add(paths.minecraft / kClientJarName);
  return out;
}

std::string access_token_argument(const accounts::Account& account) {
  return account.accessToken.empty() ? std::string(kMissingValue) : account.accessToken;
}

// Gives the uuid without dashes; one that is empty, or becomes empty once they are removed, turns
// into "0", so the option still has a value.
std::string uuid_argument(const accounts::Account& account) {
  std::string uuid = account.uuid;
  std::erase(uuid, '-');
  return uuid.empty() || uuid == kMissingValue ? std::string(kMissingValue) : uuid;
}

// An item with a blank in double quotes, its own double quotes escaped.
void append_display_item(std::string& out, std::string_view item) {
  // Only a space brings quotes. The item say "hi" becomes "say \"hi\"", while one with quotes but
  // no space is written as it stands.
  if (item.find(' ') == std::string_view::npos) {
    out += item;
    return;
  }
  out += '"';
  for (const char c : item) {
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

}  // namespace

LaunchOptions launch_options(const core::Config& config, std::optional<content::servers::ResolvedServer> server) {
  return {
      .title = config.gameWindowTitle,
      .jvm_options = core::parse_jvm_args(config.jvmArgs),
      .server = std::move(server),
      .memory_gb = config.memoryGb,
      .width = config.windowWidth,
      .height = config.windowHeight,
      .fullscreen = config.fullscreen,
  };
}

std::vector<std::string> build_game_command(const GamePaths& paths, const accounts::Account& account,
                                            const LaunchOptions& options, bool managed_external,
                                            const std::vector<std::filesystem::path>& libraries) {
  // Start and maximum heap are the same: 4 gives -Xmx4G and -Xms4G.
  const std::string memory = std::to_string(options.memory_gb);
  std::vector<std::string> args = {"-Xmx" + memory + "G", "-Xms" + memory + "G", "-Dtesk.launcher.account=true"};
  if (managed_external) args.emplace_back("-Dtesk.external.managed=true");
  // The configured options follow the memory flags, so a heap size repeated there takes effect
  // over them. They have to stay before the main class, after which the JVM hands everything to
  // the game.
  args.insert(args.end(), options.jvm_options.begin(), options.jvm_options.end());
  // Each option and its value are separate items, so paths and names with blanks need no quoting
  // here.
  args.insert(args.end(), {
                              "-Dfml.ignorePatchDiscrepancies=true",
                              "-Dfml.ignoreInvalidMinecraftCertificates=true",
                              "-Djava.library.path=" + path_text(paths.natives),
                              "-cp",
                              class_path(paths, libraries),
                              std::string(kGameMainClass),
                              std::string(kAccessTokenOption),
                              access_token_argument(account),
                              "--version",
                              "1.8.9",
                              "--username",
                              account.name,
                              "--uuid",
                              uuid_argument(account),
                              "--gameDir",
                              path_text(paths.game),
                              "--assetsDir",
                              path_text(paths.assets),
                              "--assetIndex",
                              "1.8",
                              "--tweakClass",
                              "me.ardenfell.tesk.injection.mixin.TeskTweaker",
                          });
  // The size is passed as a pair or not at all: a width of 1280 with a height of 0 adds neither
  // option.
  if (options.width > 0 && options.height > 0)
    args.insert(args.end(), {"--width", std::to_string(options.width), "--height", std::to_string(options.height)});
  if (options.fullscreen) args.emplace_back("--fullscreen");
  if (options.server)
    args.insert(args.end(), {"--server", options.server->host, "--port", std::to_string(options.server->port)});
  if (!options.title.empty()) args.insert(args.end(), {"--windowTitle", options.title});
  return args;
}

std::string format_command_line(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::string out = path_text(program);
  // Views the preceding element of arguments, which outlives the loop; it is empty on the first
  // pass. It keeps the real text, not the mask.
  std::string_view previous;
  for (const auto& argument : arguments) {
    out += ' ';
    // The items --accessToken and abc come out as --accessToken ***. The option itself stays
    // readable, and only the item right after it is replaced.
    append_display_item(out, previous == kAccessTokenOption ? kMasked : std::string_view(argument));
    previous = argument;
  }
  return out;
}

std::string command_log_line(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  return "CMD " + format_command_line(program, arguments);
}

void log_game_command(core::AppHandle& app, core::Guarded<LaunchState>& launch, const std::filesystem::path& program,
                      const std::vector<std::string>& arguments) {
  // The text is masked before it is handed to the log, so the raw arguments do not go there.
  append_launch_log(app, launch, LogClass::Command, command_log_line(program, arguments));
}

}  // namespace tesk::game
