/*
 * Carries out one folder change on its own thread, from locking both folders to the closing event.
 * locked_change picks one of three ways by the mode; each tests that the new folder can be
 * written, saves the setting and then deals with the old folder. In a move the files go first and
 * the setting follows, so a failed save has to bring them back. The steps return their outcome
 * instead of sending it, which leaves change_game_folder as the one place that clears the moving
 * flag and reports the end.
 */
#include <filesystem>
#include <string>
#include <system_error>

#include "core/app_handle.h"
#include "core/core.h"
#include "core/files.h"
#include "core/try.h"
#include "game/folder/directory.h"
#include "game/folder/directory_change_copy.h"
#include "game/folder/directory_change_job.h"
#include "game/folder/directory_change_problem.h"
#include "platform/output_file.h"
#include "platform/process.h"

namespace tesk::game {
namespace {

namespace fs = std::filesystem;

core::CommandError failed(const std::error_code& error) { return core::error_io("directory.failed", error); }

// Asks about the entry itself, so a dangling link counts as existing and is not taken for
// something this run created.
bool exists_as_entry(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

core::Result<void> create_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(failed(error));
  return {};
}

core::Result<void> switch_or_fail(core::Core& core, const fs::path& target) {
  if (auto switched = switch_game_root(core, target); !switched)
    return std::unexpected(core::error_string("directory.failed", std::move(switched.error())));
  return {};
}

// The old folder is never deleted here; the page learns whether it still
// holds something.
core::Result<ChangeResult> old_folder_result(const fs::path& current) {
  const auto empty = folder_is_empty(current);
  if (!empty) return std::unexpected(failed(empty.error()));
  if (*empty) return ChangeResult{};
  return ChangeResult{path_text(current), false};
}

// For use_new_folder this is the last moment at which a cancel counts. In move_game a copy still
// checks later, but a plain rename does not.
core::Result<void> write_test_then_cancel_point(const ChangeJob& job, const fs::path& target) {
  if (auto written = write_test(target); !written) return written;
  if (job.cancelled()) return std::unexpected(core::error_key("directory.cancelled"));
  return {};
}

// Takes the new folder as it is; a folder made for it goes again on failure.
core::Result<ChangeResult> use_new_folder(const ChangeJob& job, const fs::path& current, const fs::path& target) {
  // Asked before create_folder, after which the answer would be yes in any case. Only a folder
  // made by this run may be deleted again.
  const bool existed = exists_as_entry(target);
  TESK_TRY(create_folder(target));
  auto result = [&]() -> core::Result<ChangeResult> {
    TESK_TRY(write_test_then_cancel_point(job, target));
    job.progress.report(directory_stage::kSwitching);
    TESK_TRY(switch_or_fail(job.core, target));
    return old_folder_result(current);
  }();
  if (!result && !existed) core::remove_path_best_effort(target);
  return result;
}

core::Result<ChangeResult> use_existing(const ChangeJob& job, const fs::path& current, const fs::path& target) {
  // A plan shown earlier may be out of date, so the game is looked for again, now under the folder
  // locks.
  if (!game_installed(target)) return std::unexpected(core::error_key("directory.notAGameRoot"));
  TESK_TRY(write_test(target));
  job.progress.report(directory_stage::kSwitching);
  TESK_TRY(switch_or_fail(job.core, target));
  return old_folder_result(current);
}

core::Result<ChangeResult> move_game(const ChangeJob& job, const fs::path& current, const fs::path& target) {
  const auto source_empty = folder_is_empty(current);
  if (!source_empty) return std::unexpected(failed(source_empty.error()));
  // With nothing to move the target is simply adopted, and it may even hold an installed game.
  if (*source_empty) return use_new_folder(job, current, target);
  const auto target_empty = folder_is_empty(target);
  if (!target_empty) return std::unexpected(failed(target_empty.error()));
  // directory_problem lets a target with an installed game through, but a move cannot merge two
  // trees.
  if (!*target_empty) return std::unexpected(core::error_key("directory.targetNotEmpty"));

  const bool existed = exists_as_entry(target);
  // Created although it is removed again below: the write test needs a folder to write into, and a
  // target that refuses writes should fail before the game is touched.
  TESK_TRY(create_folder(target));
  if (auto tested = write_test_then_cancel_point(job, target); !tested) {
    if (!existed) core::remove_path_best_effort(target);
    return std::unexpected(tested.error());
  }
  // The rename needs the target gone; an empty folder that was there before
  // is put back on failure.
  std::error_code error;
  // Removes an empty folder only. If something has appeared in it since the check, this fails
  // instead of deleting it.
  fs::remove(target, error);
  if (error) return std::unexpected(failed(error));
  const auto restore_target = [&] {
    if (existed) (void)create_folder(target);
  };
  job.progress.report(directory_stage::kMoving);

  // Remembers how the files travelled: a rename leaves nothing at the old place, a copy leaves the
  // whole old tree. Both the roll-back and the final clean-up depend on it.
  bool copied = false;
  fs::rename(current, target, error);
  if (error) {
    // Another file system: the rename cannot move the tree, a copy can.
    if (auto moved = move_by_copy(current, target, job); !moved) {
      restore_target();
      return std::unexpected(moved.error());
    }
    copied = true;
  }

  job.progress.report(directory_stage::kSwitching);
  if (auto switched = switch_or_fail(job.core, target); !switched) {
    job.progress.report(directory_stage::kRollingBack);
    // After a copy the old tree is still complete, so the new one can go. After a rename the
    // target holds the only files, so they are moved back and never deleted.
    if (copied) {
      core::remove_path_best_effort(target);
    } else {
      std::error_code ignored;
      fs::rename(target, current, ignored);
    }
    restore_target();
    return std::unexpected(switched.error());
  }
  if (!copied) return ChangeResult{};
  job.progress.report(directory_stage::kRemovingOld);
  // The setting already names the new folder, so a failed deletion does not fail the change; it is
  // reported within the result, together with the old path.
  if (!core::remove_path_best_effort(current)) return ChangeResult{path_text(current), true};
  return ChangeResult{};
}

// A folder lock held elsewhere gives the same key as a set busy flag, so the page sees one kind of
// busy.
core::CommandError lock_failure(const GameError& error) {
  if (error.kind == GameErrorKind::Busy) return core::error_key("directory.busy");
  return core::error_string("directory.failed", game_error_text(error));
}

// Both folders stay locked until the change is over, so no launch or repair
// writes into either meanwhile.
core::Result<ChangeResult> locked_change(const ChangeJob& job, ApplyMode mode, const fs::path& current,
                                         const fs::path& target) {
  const auto current_lock = lock_game_folder(current);
  if (!current_lock) return std::unexpected(lock_failure(current_lock.error()));
  const auto target_lock = lock_game_folder(target);
  if (!target_lock) return std::unexpected(lock_failure(target_lock.error()));
  switch (mode) {
    case ApplyMode::UseExisting:
      return use_existing(job, current, target);
    case ApplyMode::Redownload:
      return use_new_folder(job, current, target);
    case ApplyMode::Move:
      return move_game(job, current, target);
  }
  return std::unexpected(core::error_key("directory.failed"));
}

}  // namespace

// Reading does not reset the flag, so once a cancel is set, later checks in the same run see it
// too.
bool ChangeJob::cancelled() const { return core.directoryCancel->load(); }

std::optional<std::uint64_t> ChangeJob::free_space(const fs::path& path) const {
  return services.free_space ? services.free_space(path) : available_space(path);
}

std::expected<void, std::string> switch_game_root(core::Core& core, const fs::path& target) {
  // Both sides are normalized so that another spelling of the default folder still counts as the
  // default.
  const bool is_default = normalize_path(target) == normalize_path(default_game_root());
  // Held across the save, so no other change to the settings can fall between the copy and the
  // assignment and be lost.
  auto settings = core.config.lock();
  core::Config changed = *settings;
  changed.gameRoot = is_default ? std::string() : path_text(target);
  if (auto saved = core::save_config_file(changed); !saved) return std::unexpected(saved.error().message());
  *settings = std::move(changed);
  return {};
}

core::Result<void> write_test(const fs::path& folder) {
  const auto refused = [&](const std::error_code& error) {
    return std::unexpected(core::error_string("directory.notWritable", path_text(folder) + ": " + error.message()));
  };
  // The process id keeps two running launchers from using the same probe file.
  const fs::path probe = folder / (".tesk-write-test-" + std::to_string(platform::current_process_id()));
  auto file = platform::OutputFile::open(probe, platform::OutputFile::Mode::Truncate);
  if (!file) return refused(file.error());
  std::error_code error = file->write_all("ok");
  // Closed even after a failed write. A delayed write error may appear only here, but an earlier
  // one takes precedence.
  const std::error_code closed = file->close();
  if (!error) error = closed;
  std::error_code removed;
  // Deleted before the errors are looked at, so a failed test does not leave the probe lying
  // around. A probe that cannot be deleted fails the test too: it would keep move_game from
  // removing the empty target.
  fs::remove(probe, removed);
  if (error) return refused(error);
  if (removed) return refused(removed);
  return {};
}

void change_game_folder(const std::shared_ptr<core::Core>& core_ptr, core::AppHandle& app, ApplyMode mode,
                        const fs::path& current, const fs::path& target, const DirectoryServices& services) {
  core::Core& core = *core_ptr;
  const fs::path cur = normalize_path(current);
  const fs::path tgt = normalize_path(target);
  DirectoryProgress progress(app);
  const ChangeJob job{core, progress, services};

  core::Result<ChangeResult> outcome;
  // Checked before any lock is taken, since one folder would otherwise be locked twice, and /g/MC
  // cannot be moved into /g/MC/new.
  if (paths_overlap(cur, tgt)) {
    outcome = std::unexpected(core::error_key("directory.overlap"));
  } else {
    progress.report(directory_stage::kPreparing);
    outcome = locked_change(job, mode, cur, tgt);
  }
  // Cleared before the closing event, so a page that answers the event by starting another change
  // is not refused as busy.
  core.busy.with([](core::BusyFlags& flags) { flags.moving = false; });

  if (outcome) {
    app.set_taskbar_progress({core::TaskbarProgress::State::None, 0});
    // The root is read back from the settings, so the page gets the folder now in force and not
    // just the one requested.
    emit_directory_event(app, directory_event::Finished{*outcome, path_text(game_root(core.config))});
  } else {
    app.set_taskbar_progress({core::TaskbarProgress::State::Error, 0});
    emit_directory_event(app, directory_event::Failed{outcome.error()});
  }
}

}  // namespace tesk::game
