# shellcheck shell=bash
# Shared steps of scripts/run and scripts/test: install what is missing,
# then configure and build incrementally into build/.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$ROOT/build"
JOBS=$(nproc 2>/dev/null || echo 4)
# The page's share of the build settings, written when the regular build is
# configured (cmake/build_settings.cmake); the page build and its tests read it.
export TESK_BUILD_SETTINGS="$BUILD/generated/build-settings.json"

# Debian packages the build and the tests need.
DEBIAN_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpcre2-dev libboost-dev openssl
  zlib1g-dev libzip-dev
  openjdk-17-jdk-headless unzip zip python3
  # The style checks.
  clang-format shellcheck
  libsecret-1-dev gnome-keyring dbus-daemon
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libxcb1-dev
  webkit2gtk-driver xvfb xauth
  # A real window manager for the window tests that need one.
  openbox
  chromium
  clang-19 libclang-rt-19-dev
  libpng-dev
  # The trash as a second reader sees it, and the thumbnail benchmark's reference.
  trash-cli imagemagick
  # Profile names sort by their full Unicode lower-case form.
  libicu-dev
  # The fast reader of the large JSON files read on every launch.
  rapidjson-dev
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

apt_updated=0
install_debian_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing Debian packages: ${missing[*]}"
  if [ "$apt_updated" -eq 0 ]; then
    as_root apt-get update -qq
    apt_updated=1
  fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# stage NAME: begins a stage of a run, saying how long the one before took;
# the last stage's time and the whole run's are said when the script ends.
stage() {
  stage_end
  TESK_STAGE=$1
  TESK_STAGE_START=$SECONDS
  echo "== $1"
}
stage_end() {
  if [ -n "${TESK_STAGE:-}" ]; then
    echo "-- $TESK_STAGE: $((SECONDS - TESK_STAGE_START)) s (run so far: $SECONDS s)"
  fi
  TESK_STAGE=
}


ensure_tools() {
  install_debian_packages "${DEBIAN_PACKAGES[@]}"
  # Node.js may come from elsewhere than Debian; install Debian's only when there is none.
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    install_debian_packages nodejs npm
  fi
}

# npm packages exactly as the lock file says, reinstalled only when the lock changes.
ensure_ui_packages() {
  local lock_sum stamp="$ROOT/ui/node_modules/.tesk-lock-sum"
  lock_sum=$(sha256sum "$ROOT/ui/package-lock.json" | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_sum" ]; then
    echo "== installing npm packages from the lock file"
    # The browser tests use Debian's chromium; npm never downloads a browser.
    (cd "$ROOT/ui" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
    echo "$lock_sum" > "$stamp"
  fi
}

# The page, built into build/ui from the build settings of the configured
# regular build; skipped when neither ui/ nor the settings changed since.
build_ui() {
  local stamp="$BUILD/ui/.built"
  if [ -f "$stamp" ] && [ ! "$TESK_BUILD_SETTINGS" -nt "$stamp" ] &&
    [ -z "$(find "$ROOT/ui" -path "$ROOT/ui/node_modules" -prune -o -type f -newer "$stamp" -print -quit)" ]; then
    echo "== the page is up to date"
    return 0
  fi
  echo "== building the page"
  (cd "$ROOT/ui" && npx tsc --noEmit && npx vite build --outDir "$BUILD/ui" --emptyOutDir --logLevel warn)
  touch "$stamp"
}

# configure_build DIR [cmake options...]: configures once, then builds incrementally.
configure_build() {
  local dir=$1
  shift
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/.tesk-options" 2>/dev/null)" != "$werror $*" ]; then
    echo "== configuring the build in ${dir#"$ROOT"/}"
    cmake -S "$ROOT" -B "$dir" -G Ninja -DTESK_WERROR="$werror" "$@" >/dev/null
    echo "$werror $*" > "$dir/.tesk-options"
  fi
  # Brought up to date when a CMake file changed, so that what configuring
  # writes (the build settings) is current before anything reads it.
  ninja -C "$dir" build.ninja >/dev/null
}

# The fuzz targets (fuzz/): clang with libFuzzer, every library instrumented.
# clang 19 is the first of Debian 12's that reads libstdc++ 12's std::expected.
FUZZ_BUILD="$BUILD/fuzz"
configure_fuzz_build() {
  configure_build "$FUZZ_BUILD" -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 -DTESK_FUZZ=ON \
    -DTESK_BUILD_SHELL=OFF -DTESK_BUILD_BENCH=OFF -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
}

# run_fuzz_targets SECONDS [fresh]: builds every target and runs them side by
# side for that long, each from its committed seeds (never written to) and what
# it found in earlier runs in build/fuzz/work (with "fresh": from the seeds
# alone, in build/fuzz/check). Prints the executions each reached; fails when a
# target found a fault, showing its report.
run_fuzz_targets() {
  local seconds=$1 fresh=${2:-} target name work failed=0
  local runs_in="$FUZZ_BUILD/work"
  configure_fuzz_build
  ninja -C "$FUZZ_BUILD" -j "$JOBS" tesk_fuzz_targets
  if [ "$fresh" = fresh ]; then
    runs_in="$FUZZ_BUILD/check"
    rm -rf "$runs_in"
  fi
  # The sanitizers' runtime does not find the symbolizer by itself.
  local symbolizer
  symbolizer=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)
  local names=() pids=() seeds
  for target in "$FUZZ_BUILD"/fuzz/*_fuzz; do
    name=$(basename "$target" _fuzz)
    work="$runs_in/$name"
    seeds=()
    [ -d "$ROOT/fuzz/corpus/$name" ] && seeds=("$ROOT/fuzz/corpus/$name")
    mkdir -p "$work/found" "$work/artifacts" "$work/tmp"
    (cd "$work" && TMPDIR="$work/tmp" ASAN_SYMBOLIZER_PATH="$symbolizer" UBSAN_OPTIONS=print_stacktrace=1 \
      "$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 -rss_limit_mb=2048 \
      -artifact_prefix="$work/artifacts/" "$work/found" "${seeds[@]}" >"$work/log" 2>&1) &
    names+=("$name")
    pids+=($!)
  done
  local i runs status
  for i in "${!names[@]}"; do
    name=${names[$i]}
    work="$runs_in/$name"
    status=0
    wait "${pids[$i]}" || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
    if [ "$status" -eq 0 ]; then
      printf '  %-22s %12s executions\n' "$name" "${runs:-?}"
    else
      failed=1
      printf '  %-22s FAULT after %s executions (log: %s)\n' "$name" "${runs:-?}" "$work/log"
      grep -E -A 30 '^==[0-9]+==ERROR|runtime error|broken rule|^==[0-9]+== ERROR: libFuzzer' "$work/log" | head -n 60
      ls "$work/artifacts"
    fi
  done
  return "$failed"
}

# The style checks: each folder of src/ includes only the folders below it,
# the C++ as the tree's .clang-format says, the shell scripts through the
# linter, and the page by its ESLint rules.
check_style() {
  (cd "$ROOT" && python3 tools/check_folders.py src)
  (cd "$ROOT" && git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'fuzz/*.cpp' 'fuzz/*.h' \
    'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' | xargs -0 clang-format --dry-run -Werror)
  (cd "$ROOT" && shellcheck -x -P scripts scripts/* .ci/run ui/art/*.sh)
  (cd "$ROOT/ui" && npm run --silent lint)
}
