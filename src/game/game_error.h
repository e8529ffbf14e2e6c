#pragma once
// The one failure type of the game-files code, the word a failure shows on the
// page, and the launch's reading of a failure as a command error.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/errors.h"

namespace tesk::game {

// Written as words (see failure_kind_word); the page's key is "repair.failure.<word>".
enum class FailureKind : std::uint8_t {
  BetaDenied,
  BetaUnavailable,
  ManifestUnavailable,
  ManifestInvalid,
  PlatformMismatch,
  Busy,
  GameRunning,
  GameStateUnknown,
  FileInUse,
  PermissionDenied,
  DiskFull,
  Network,
  VerifyFailed,
  UnsafePath,
  PackageInvalid,
  Unknown,
};

inline constexpr std::size_t kFailureKindCount = 16;

[[nodiscard]] std::string_view failure_kind_word(FailureKind kind);
[[nodiscard]] std::optional<FailureKind> failure_kind_from_word(std::string_view word);

enum class GameErrorKind : std::uint8_t {
  Cancelled,
  Busy,
  BetaDenied,
  BetaUnavailable,
  ManifestUnavailable,
  ManifestInvalid,
  PlatformMismatch,
  UnsafePath,
  VerifyFailed,
  ReplaceFailed,  // path + system error
  SaveFailed,     // system error
  DownloadRefused,
  Network,
  PackageInvalid,
  Io,  // system error
};

// A plain value: copied into results, moved between threads, kept in lists.
struct GameError {
  GameErrorKind kind = GameErrorKind::Io;
  // The English text of the text variants; the path of ReplaceFailed.
  std::string detail;
  // The system error of ReplaceFailed, SaveFailed and Io.
  std::error_code error;

  [[nodiscard]] static GameError cancelled() { return {GameErrorKind::Cancelled, {}, {}}; }
  [[nodiscard]] static GameError busy() { return {GameErrorKind::Busy, {}, {}}; }
  [[nodiscard]] static GameError text(GameErrorKind kind, std::string detail) { return {kind, std::move(detail), {}}; }
  [[nodiscard]] static GameError replace_failed(const std::filesystem::path& path, std::error_code error);
  [[nodiscard]] static GameError save_failed(std::error_code error) { return {GameErrorKind::SaveFailed, {}, error}; }
  [[nodiscard]] static GameError io(std::error_code error) { return {GameErrorKind::Io, {}, error}; }

  friend bool operator==(const GameError&, const GameError&) = default;
};

// The failure's English text, as a failure detail shows it.
[[nodiscard]] std::string game_error_text(const GameError& error);

// The kind of a system error: disk full (or the caller's hint), file in use,
// permission denied, else unknown.
[[nodiscard]] FailureKind io_failure_kind(const std::error_code& error, bool disk_full_hint);

// The kind shown for a failure; Cancelled has none of its own and takes the caller's.
[[nodiscard]] FailureKind failure_kind(const GameError& error, bool disk_full_hint, FailureKind default_kind);

// The launch's command error: "launch.cancelled", "launch.directoryBusy", or
// "repair.failure.<kind>" with the failure's text as detail.
[[nodiscard]] core::CommandError launch_error(const GameError& error);

}  // namespace tesk::game
