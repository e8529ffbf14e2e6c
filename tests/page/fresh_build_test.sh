#!/bin/sh
# A fresh build folder configured before the page is built, then the page
# table made, the page built and rebuilt with other files: nothing is said that
# is not a fault (no CMake warning, no re-globbing notice), and each change of
# the page makes the table again.
# Usage: fresh_build_test.sh CMAKE NINJA SOURCE_DIR
set -u
cmake=$1 ninja=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Runs a step, keeping its output; fails on a non-zero status or on a line the
# step must not print.
step() {
  name=$1
  shift
  if ! "$@" >"$work/out" 2>&1; then
    echo "FAIL: $name exited with an error:"
    cat "$work/out"
    failed=1
    return
  fi
  if grep -E -i -n 'CMake Warning|GLOB mismatch|No built page in .*page table' "$work/out"; then
    echo "FAIL: $name said the lines above:"
    cat "$work/out"
    failed=1
  fi
}

table() { step "$1" "$ninja" -C "$work/build" src/page/embedded_table.cpp; }

# The table was made again when it holds the given text.
holds() {
  if ! grep -q "$1" "$work/build/src/page/embedded_table.cpp"; then
    echo "FAIL: the page table does not hold $1 after $2"
    failed=1
  fi
}

step "configuring before the page exists" "$cmake" -S "$source" -B "$work/build" -G Ninja \
  -DCMAKE_MAKE_PROGRAM="$ninja" -DTESK_PAGE_DIR="$work/page" \
  -DBUILD_TESTING=OFF -DTESK_BUILD_BENCH=OFF -DTESK_BUILD_SHELL=OFF
[ -f "$work/build/build.ninja" ] || exit 1
# The page still missing at build time is a fault worth its line; it is not checked here.
"$ninja" -C "$work/build" src/page/embedded_table.cpp >"$work/out" 2>&1 || {
  cat "$work/out"
  exit 1
}

mkdir -p "$work/page/assets"
echo '<!doctype html><title>first</title>' >"$work/page/index.html"
echo 'console.log(1)' >"$work/page/assets/index-aaaa.js"
table "the build after the page was built"
holds /assets/index-aaaa.js "the page was built"

# A rebuilt page: a new file beside changed and removed ones.
rm "$work/page/assets/index-aaaa.js"
echo 'console.log(2)' >"$work/page/assets/index-bbbb.js"
echo '<!doctype html><title>second</title>' >"$work/page/index.html"
table "the build after the page was rebuilt"
holds /assets/index-bbbb.js "the page was rebuilt"
table "a build with nothing changed"

exit "$failed"
