#!/usr/bin/env bash
# Measures how responsive the viewer stays while it reindexes and searches a generated listing of
# 512 MB: fylex_responsiveness drives the real frame and prints the largest gap between two turns of
# the event loop with the progress dialog active and inactive, against the targets (under 50 ms
# active, under 10 ms inactive). It runs on Qt's offscreen platform, and under Xvfb as well when
# xvfb-run is installed, since a real X connection makes every turn of the loop dearer.
#
# Usage: bench/responsiveness.sh BUILD_DIR
#   BUILD_DIR holds bench/make_listing and bench/fylex_responsiveness.
#   LISTING_BYTES (default 536870912): size of the generated listing.
#   INACTIVE_SECONDS (default 10): how long each inactive run is measured before the dialog is
#     activated again (0: the whole run, which takes minutes at two entries per slice).
#   SEARCH_TEXT (default: the generator's rare word).
# Exits non-zero only when the measurement itself cannot run; a FAIL is reported, not an error.
set -euo pipefail

die() {
  echo "responsiveness.sh: $*" >&2
  exit 2
}

[[ $# -eq 1 ]] || die "usage: responsiveness.sh BUILD_DIR"
[[ -d $1 ]] || die "no build directory $1"
build_dir=$(cd "$1" && pwd)
listing_bytes=${LISTING_BYTES:-536870912}
inactive_seconds=${INACTIVE_SECONDS:-10}
[[ $listing_bytes =~ ^[1-9][0-9]*$ ]] || die "LISTING_BYTES must be a positive number, not '$listing_bytes'"
[[ $inactive_seconds =~ ^[0-9]+([.][0-9]+)?$ ]] || die "INACTIVE_SECONDS must be a number, not '$inactive_seconds'"

make_listing=$build_dir/bench/make_listing
responsiveness=$build_dir/bench/fylex_responsiveness
for tool in "$make_listing" "$responsiveness"; do
  [[ -x $tool ]] || die "$tool is missing: build $build_dir first (cmake --build $build_dir)"
done

# The index file is named after the listing's path cut at its first ".": the folder must have none.
work=$(mktemp -d /tmp/fylex-responsiveness-XXXXXX)
trap 'rm -rf "$work"' EXIT
[[ $work != *.* ]] || die "temporary folder $work has a '.' in its path"
chmod 700 "$work"
listing=$work/listing.txt
read -r rare _ _ < <("$make_listing" --words)
search_text=${SEARCH_TEXT:-$rare}

echo "Generating a listing of $listing_bytes bytes in $work ..."
"$make_listing" "$listing_bytes" "$listing" >/dev/null
cat "$listing" >/dev/null

export XDG_RUNTIME_DIR=$work
status=0
echo
echo "== offscreen platform"
QT_QPA_PLATFORM=offscreen "$responsiveness" "$listing" "$search_text" "$inactive_seconds" || status=$?
[[ $status -le 1 ]] || die "the offscreen measurement could not run (status $status)"
if command -v xvfb-run >/dev/null; then
  echo
  echo "== Xvfb"
  status=0
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    "$responsiveness" "$listing" "$search_text" "$inactive_seconds" || status=$?
  [[ $status -le 1 ]] || die "the Xvfb measurement could not run (status $status)"
else
  echo "(xvfb-run is not installed: no measurement under Xvfb)"
fi
