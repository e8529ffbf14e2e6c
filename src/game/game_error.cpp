/*
 * Translates a GameError into what is shown for it: a failure kind and its word, an English text,
 * and the command error of a launch. System errors are first sorted by the platform's classifier,
 * while the other kinds map directly. The launch error joins both results, with the kind's word in
 * the key and the text as detail.
 */
#include "game/game_error.h"

#include <array>

#include "core/text.h"
#include "platform/io_error_class.h"

namespace tesk::game {

namespace {

// Indexed by the value of FailureKind, so the order must follow the enum: Busy is 5 and finds
// "busy". A new kind needs its word at the same position and a higher kFailureKindCount.
constexpr std::array<std::string_view, kFailureKindCount> kFailureKindWords = {
    "betaDenied",   "betaUnavailable",  "manifestUnavailable", "manifestInvalid",  "platformMismatch", "busy",
    "gameRunning",  "gameStateUnknown", "fileInUse",           "permissionDenied", "diskFull",         "network",
    "verifyFailed", "unsafePath",       "packageInvalid",      "unknown",
};

constexpr std::string_view kBusyText = "another launcher task is using the game folder";

}  // namespace

// at() throws for a value outside the table instead of reading past its end.
std::string_view failure_kind_word(FailureKind kind) { return kFailureKindWords.at(static_cast<std::size_t>(kind)); }

// The reverse lookup, by exact spelling. An unknown word gives nothing rather than Unknown, so the
// caller can tell the two apart.
std::optional<FailureKind> failure_kind_from_word(std::string_view word) {
  for (std::size_t i = 0; i < kFailureKindWords.size(); ++i) {
    if (kFailureKindWords[i] == word) return static_cast<FailureKind>(i);
  }
  return std::nullopt;
}

GameError GameError::replace_failed(const std::filesystem::path& path, std::error_code error) {
  return {GameErrorKind::ReplaceFailed, core::utf8_lossy(path.native()), error};
}

std::string game_error_text(const GameError& error) {
  switch (error.kind) {
    case GameErrorKind::Cancelled:
      return "cancelled";
    case GameErrorKind::Busy:
      return std::string(kBusyText);
    case GameErrorKind::ReplaceFailed:
      return "could not replace " + error.detail + ": " + error.error.message();
    case GameErrorKind::SaveFailed:
      return "could not save the download: " + error.error.message();
    case GameErrorKind::Io:
      return error.error.message();
    // The remaining kinds carry their whole message in detail, as GameError::text stores it.
    default:
      return error.detail;
  }
}

FailureKind io_failure_kind(const std::error_code& error, bool disk_full_hint) {
  const auto cls = platform::classify_io_error(error);
  // The hint outranks the classification: with it set, even a permission error is reported as
  // DiskFull.
  if (disk_full_hint || cls == platform::IoErrorClass::DiskFull) return FailureKind::DiskFull;
  if (cls == platform::IoErrorClass::InUse) return FailureKind::FileInUse;
  if (cls == platform::IoErrorClass::PermissionDenied) return FailureKind::PermissionDenied;
  return FailureKind::Unknown;
}

FailureKind failure_kind(const GameError& error, bool disk_full_hint, FailureKind default_kind) {
  switch (error.kind) {
    case GameErrorKind::Cancelled:
      return default_kind;
    case GameErrorKind::Busy:
      return FailureKind::Busy;
    case GameErrorKind::BetaDenied:
      return FailureKind::BetaDenied;
    case GameErrorKind::BetaUnavailable:
      return FailureKind::BetaUnavailable;
    case GameErrorKind::ManifestUnavailable:
      return FailureKind::ManifestUnavailable;
    case GameErrorKind::ManifestInvalid:
      return FailureKind::ManifestInvalid;
    case GameErrorKind::PlatformMismatch:
      return FailureKind::PlatformMismatch;
    case GameErrorKind::UnsafePath:
      return FailureKind::UnsafePath;
    case GameErrorKind::VerifyFailed:
      return FailureKind::VerifyFailed;
    case GameErrorKind::ReplaceFailed: {
      // A replace that is refused access almost always means the game or a
      // scanner still has the file open; the disk-full hint does not apply.
      const auto kind = io_failure_kind(error.error, false);
      // Only PermissionDenied is reinterpreted; a full disk found by the classifier stays
      // DiskFull.
      return kind == FailureKind::PermissionDenied ? FailureKind::FileInUse : kind;
    }
    case GameErrorKind::SaveFailed:
    case GameErrorKind::Io:
      return io_failure_kind(error.error, disk_full_hint);
    case GameErrorKind::DownloadRefused:
    case GameErrorKind::Network:
      return FailureKind::Network;
    case GameErrorKind::PackageInvalid:
      return FailureKind::PackageInvalid;
  }
  // Every enumerator returns above, so this answers only a value outside the enum. Leaving out a
  // default case lets compilers warn when a new kind is not handled.
  return FailureKind::Unknown;
}

core::CommandError launch_error(const GameError& error) {
  // Cancelled and Busy must be answered before the general key is built, or they would come out as
  // "repair.failure.unknown" and "repair.failure.busy".
  if (error.kind == GameErrorKind::Cancelled) return core::error_key("launch.cancelled");
  if (error.kind == GameErrorKind::Busy) return core::error_key("launch.directoryBusy");
  // No hint is given here, so DiskFull can come only from the error code itself.
  const auto kind = failure_kind(error, false, FailureKind::Unknown);
  // An UnsafePath error gives the key "repair.failure.unsafePath", with its message as the detail.
  return core::error_string("repair.failure." + std::string(failure_kind_word(kind)), game_error_text(error));
}

}  // namespace tesk::game
