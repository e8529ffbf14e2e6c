# Shared steps of scripts/run and scripts/test: install what is missing,
# then configure and build incrementally into build/.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$ROOT/build"
JOBS=$(nproc 2>/dev/null || echo 4)

# Debian packages the build and the tests need.
DEBIAN_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpcre2-dev
  zlib1g-dev libzip-dev
  openjdk-17-jdk-headless unzip
  libsecret-1-dev gnome-keyring dbus-daemon
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libxcb1-dev
  webkit2gtk-driver xvfb xauth
  chromium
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

# The page, built into build/ui; skipped when nothing in ui/ changed since.
build_ui() {
  local stamp="$BUILD/ui/.built"
  if [ -f "$stamp" ] && [ -z "$(find "$ROOT/ui" -path "$ROOT/ui/node_modules" -prune -o -type f -newer "$stamp" -print -quit)" ]; then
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
}
