/*
 * Pins how a GameError turns into a FailureKind, into text, and into the error that a launch
 * reports. The factory functions make the errors; failure_kind and io_failure_kind sort them with
 * the help of a disk-full hint, and launch_error builds its code and detail from the error alone.
 * Cancelled and busy errors have launch keys of their own, while the others tested here get a code
 * that starts with repair.failure.
 */
#include "game/game_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ios>

namespace tesk::game {
namespace {

// Gives an errno value in the system category, while std::make_error_code gives the generic one.
// Both appear in these tests because both must be sorted alike.
std::error_code sys(int code) { return {code, std::system_category()}; }

TEST(GameErrorTest, KindsFollowTheErrorAndTheHint) {
  struct Case {
    const char* name;
    GameError error;
    bool hint;
    FailureKind expected;
  };
  // EACCES means a file in use when a file is being replaced, but a missing permission in other
  // input or output. The hint turns an EIO from save or io into DiskFull; a failed replace ignores
  // it and stays Unknown.
  const Case cases[] = {
      {"replace denied is in use", GameError::replace_failed("/r/x", sys(EACCES)), false, FailureKind::FileInUse},
      {"io denied", GameError::io(sys(EACCES)), false, FailureKind::PermissionDenied},
      {"disk full without hint", GameError::io(sys(ENOSPC)), false, FailureKind::DiskFull},
      {"replace disk full", GameError::replace_failed("/r/x", sys(ENOSPC)), false, FailureKind::DiskFull},
      {"hint on save", GameError::save_failed(sys(EIO)), true, FailureKind::DiskFull},
      {"hint on io", GameError::io(sys(EIO)), true, FailureKind::DiskFull},
      {"hint ignored by replace", GameError::replace_failed("/r/x", sys(EIO)), true, FailureKind::Unknown},
      {"busy binary", GameError::io(sys(ETXTBSY)), false, FailureKind::FileInUse},
      {"other io", GameError::io(sys(EIO)), false, FailureKind::Unknown},
      {"refused download", GameError::text(GameErrorKind::DownloadRefused, "404"), false, FailureKind::Network},
      {"folder busy", GameError::busy(), false, FailureKind::Busy},
      {"cancelled takes the default", GameError::cancelled(), false, FailureKind::VerifyFailed},
  };
  for (const auto& c : cases) {
    // VerifyFailed is the default that the caller passes in. Only the cancelled error takes it; an
    // unrecognised EIO becomes Unknown instead.
    EXPECT_EQ(failure_kind(c.error, c.hint, FailureKind::VerifyFailed), c.expected) << c.name;
  }
}

TEST(GameErrorTest, TextsAndLaunchErrors) {
  const auto replace = GameError::replace_failed("/r/minecraft/a.jar", sys(EACCES));
  EXPECT_EQ(game_error_text(replace), "could not replace /r/minecraft/a.jar: " + sys(EACCES).message());
  EXPECT_EQ(game_error_text(GameError::save_failed(sys(ENOSPC))),
            "could not save the download: " + sys(ENOSPC).message());
  EXPECT_EQ(game_error_text(GameError::busy()), "another launcher task is using the game folder");

  // Cancelled and busy launches carry a bare key. The errors after them carry a code together with
  // their text.
  EXPECT_EQ(launch_error(GameError::cancelled()), core::error_key("launch.cancelled"));
  EXPECT_EQ(launch_error(GameError::busy()), core::error_key("launch.directoryBusy"));
  EXPECT_EQ(launch_error(GameError::text(GameErrorKind::DownloadRefused, "HTTP 404 for x")),
            core::error_text("repair.failure.network", "HTTP 404 for x"));
  EXPECT_EQ(launch_error(replace), core::error_text("repair.failure.fileInUse", game_error_text(replace)));
}

TEST(GameErrorTest, WordsRoundTrip) {
  // The cast reaches every kind only while FailureKind counts up from 0 without gaps and
  // kFailureKindCount is its length.
  for (std::size_t i = 0; i < kFailureKindCount; ++i) {
    const auto kind = static_cast<FailureKind>(i);
    EXPECT_EQ(failure_kind_from_word(failure_kind_word(kind)), kind);
  }
  EXPECT_EQ(failure_kind_word(FailureKind::DiskFull), "diskFull");
  EXPECT_EQ(failure_kind_word(FailureKind::GameStateUnknown), "gameStateUnknown");
  // Words match by exact case, and an unknown word gives nothing, not a default kind.
  EXPECT_EQ(failure_kind_from_word("DiskFull"), std::nullopt);
}

TEST(GameErrorTest, LinuxErrorsByClass) {
  struct Case {
    std::error_code error;
    FailureKind expected;
  };
  const Case cases[] = {
      {sys(EDQUOT), FailureKind::DiskFull},
      {std::make_error_code(std::errc::no_space_on_device), FailureKind::DiskFull},
      {sys(EPERM), FailureKind::PermissionDenied},
      {std::make_error_code(std::errc::permission_denied), FailureKind::PermissionDenied},
      {sys(EBUSY), FailureKind::FileInUse},
      {sys(ENOENT), FailureKind::Unknown},
      {std::error_code(), FailureKind::Unknown},
      // Not a system error at all, even though its number is that of ENOSPC.
      {std::error_code(ENOSPC, std::iostream_category()), FailureKind::Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(io_failure_kind(c.error, false), c.expected) << c.error.category().name() << " " << c.error.value();
    // The hint is stronger than the code: even ENOENT and the empty error become DiskFull.
    EXPECT_EQ(io_failure_kind(c.error, true), FailureKind::DiskFull);
  }
}

TEST(GameErrorTest, EveryTextVariantKeepsItsTextAndLaunchesAsItsKind) {
  struct Case {
    GameErrorKind kind;
    const char* code;
  };
  // DownloadRefused is not in this table because it has no code of its own: it launches as
  // network, as tested above.
  const Case cases[] = {
      {GameErrorKind::BetaDenied, "repair.failure.betaDenied"},
      {GameErrorKind::BetaUnavailable, "repair.failure.betaUnavailable"},
      {GameErrorKind::ManifestUnavailable, "repair.failure.manifestUnavailable"},
      {GameErrorKind::ManifestInvalid, "repair.failure.manifestInvalid"},
      {GameErrorKind::PlatformMismatch, "repair.failure.platformMismatch"},
      {GameErrorKind::UnsafePath, "repair.failure.unsafePath"},
      {GameErrorKind::VerifyFailed, "repair.failure.verifyFailed"},
      {GameErrorKind::Network, "repair.failure.network"},
      {GameErrorKind::PackageInvalid, "repair.failure.packageInvalid"},
  };
  for (const auto& c : cases) {
    const auto error = GameError::text(c.kind, "detail of the failure");
    EXPECT_EQ(game_error_text(error), "detail of the failure");
    EXPECT_EQ(launch_error(error), core::error_text(c.code, "detail of the failure"));
  }
  // The launch reads a full disk from the error alone: it has no hint to give.
  EXPECT_EQ(launch_error(GameError::io(sys(EIO))), core::error_text("repair.failure.unknown", sys(EIO).message()));
  // ENOSPC and EACCES name their cause themselves, so the lack of a hint changes nothing for them.
  EXPECT_EQ(launch_error(GameError::save_failed(sys(ENOSPC))).code, "repair.failure.diskFull");
  EXPECT_EQ(launch_error(GameError::io(sys(EACCES))).code, "repair.failure.permissionDenied");
}

}  // namespace
}  // namespace tesk::game
