#pragma once
// The installer helper: a POSIX sh script written beside the installer and
// started detached just before the launcher exits. It waits for the launcher
// (pinned by its process id and start time, so a reused id counts as gone),
// checks the installer's digest once more, runs it into the launcher's folder
// and starts the new launcher. Every failure is written to
// installer-helper.log beside the script, shown with the desktop's message
// tool where there is one, and the old launcher is started again.

#include <string_view>

namespace tesk::update {

inline constexpr std::string_view kInstallerHelperScript = R"SH(#!/bin/sh
# Tesk Launcher update helper. Arguments (all required):
#   -ParentId PID -ParentStart TICKS -Installer FILE -InstallDir DIR -Ready FILE -Sha256 HEX
set -u
set -f
ParentId='' ParentStart='' Installer='' InstallDir='' Ready='' Sha256=''
while [ $# -ge 2 ]; do
  case $1 in
    -ParentId) ParentId=$2 ;;
    -ParentStart) ParentStart=$2 ;;
    -Installer) Installer=$2 ;;
    -InstallDir) InstallDir=$2 ;;
    -Ready) Ready=$2 ;;
    -Sha256) Sha256=$2 ;;
    *) exit 2 ;;
  esac
  shift 2
done
[ $# -eq 0 ] || exit 2
case $ParentId in '' | *[!0-9]*) exit 2 ;; esac
case $ParentStart in '' | *[!0-9]*) exit 2 ;; esac
case $Sha256 in *[!0-9a-fA-F]*) exit 2 ;; esac
[ ${#Sha256} -eq 64 ] || exit 2
[ -n "$Installer" ] && [ -n "$InstallDir" ] && [ -n "$Ready" ] || exit 2

Script=$0
Launcher=$InstallDir/TeskLauncher
Log=$(dirname -- "$Script")/installer-helper.log
ReadyWritten=0

# shellcheck disable=SC2317 # called by the trap
cleanup() {
  rm -f -- "$Ready" "$Script"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

# Field 22 of the process's stat line (its start time); nothing once it has
# ended, also while it waits to be reaped.
start_time() {
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  # shellcheck disable=SC2086
  set -- ${stat##*) }
  case $1 in Z | X) return 0 ;; esac
  shift 19
  printf '%s' "$1"
}

parent_runs() {
  [ "$(start_time "$ParentId")" = "$ParentStart" ]
}

start_launcher() {
  (cd "$InstallDir" && exec setsid "$Launcher" "$@" </dev/null >/dev/null 2>&1) &
}

fail() {
  message="Launcher update failed. The installer was saved at:
$Installer

$1"
  printf '%s\n' "$message" >>"$Log" 2>/dev/null
  if command -v zenity >/dev/null 2>&1; then
    zenity --error --title="TeskLauncher update" --text="$message" >/dev/null 2>&1 &
  elif command -v kdialog >/dev/null 2>&1; then
    kdialog --title "TeskLauncher update" --error "$message" >/dev/null 2>&1 &
  elif command -v notify-send >/dev/null 2>&1; then
    notify-send "TeskLauncher update" "$message" >/dev/null 2>&1 &
  fi
  if [ "$ReadyWritten" = 1 ] && [ -f "$Launcher" ]; then
    start_launcher
  fi
  exit 1
}

printf 'ready' >"$Ready" || fail "The update helper could not signal."
ReadyWritten=1

waited=0
while parent_runs; do
  [ "$waited" -ge 900 ] && fail "The previous launcher did not close."
  sleep 0.1
  waited=$((waited + 1))
done

actual=$(sha256sum -- "$Installer" 2>/dev/null | cut -c1-64)
expected=$(printf '%s' "$Sha256" | tr 'A-F' 'a-f')
[ "$actual" = "$expected" ] || fail "The installer checksum changed."

"$Installer" /SILENT /NORESTART /SP- "/DIR=$InstallDir" </dev/null >/dev/null 2>&1
code=$?
[ "$code" -eq 0 ] || fail "The installer failed (exit code $code)."
[ -f "$Launcher" ] || fail "The installed launcher was not found."
start_launcher --after-update
exit 0
)SH";

}  // namespace tesk::update
