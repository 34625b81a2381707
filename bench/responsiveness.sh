#!/usr/bin/env bash
# Measures how responsive the viewer stays while it reindexes and searches a generated listing of
# 512 MB: fylex_responsiveness drives the real frame and prints the largest gap between two turns of
# the event loop with the progress dialog active and inactive, against the target (under 16 ms
# either way), and each run's time against zvx doing the same work on its threads (zvx index
# --force; zvx search --count, which stores no hit, where the viewer stores every one): within 2
# times active, 3 times inactive. It runs on Qt's offscreen platform, and under Xvfb with a window
# manager (openbox) as well when xvfb-run is installed, since a real X connection makes every turn
# of the loop dearer.
#
# Usage: bench/responsiveness.sh BUILD_DIR
#   BUILD_DIR holds bench/make_listing and bench/fylex_responsiveness.
#   LISTING_BYTES (default 536870912): size of the generated listing.
#   INACTIVE_SECONDS (default 0: the whole run): how long each inactive run is measured before the
#     dialog is activated again.
#   SEARCH_TEXT (default: the generator's common word, in about a third of the entries).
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
inactive_seconds=${INACTIVE_SECONDS:-0}
[[ $listing_bytes =~ ^[1-9][0-9]*$ ]] || die "LISTING_BYTES must be a positive number, not '$listing_bytes'"
[[ $inactive_seconds =~ ^[0-9]+([.][0-9]+)?$ ]] || die "INACTIVE_SECONDS must be a number, not '$inactive_seconds'"

make_listing=$build_dir/bench/make_listing
responsiveness=$build_dir/bench/fylex_responsiveness
zvx=$build_dir/tools/zvx/zvx
for tool in "$make_listing" "$responsiveness" "$zvx"; do
  [[ -x $tool ]] || die "$tool is missing: build $build_dir first (cmake --build $build_dir)"
done

# The index file is named after the listing's path cut at its first ".": the folder must have none.
work=$(mktemp -d /tmp/fylex-responsiveness-XXXXXX)
trap 'rm -rf "$work"' EXIT
[[ $work != *.* ]] || die "temporary folder $work has a '.' in its path"
chmod 700 "$work"
listing=$work/listing.txt
read -r _ common _ < <("$make_listing" --words)
search_text=${SEARCH_TEXT:-$common}

echo "Generating a listing of $listing_bytes bytes in $work ..."
"$make_listing" "$listing_bytes" "$listing" >/dev/null
cat "$listing" >/dev/null

export XDG_RUNTIME_DIR=$work

# The median of three timed runs of a command, in seconds.
median_seconds() {
  local times=() start end
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n 2p
}
zvx_index=$(median_seconds "$zvx" index --force "$listing")
zvx_search=$(median_seconds "$zvx" search --count "$listing" "$search_text")
rm -f "${listing%%.*}.zvx"
printf 'zvx for the same work: index --force %.3f s, search --count %.3f s (medians of 3)\n' \
  "$zvx_index" "$zvx_search"

# Prints each run's time against zvx's and its largest gap against the targets.
ratios() {
  awk -v index_s="$zvx_index" -v search_s="$zvx_search" '
    $1 == "result" {
      base = $2 == "reindex" ? index_s : search_s
      limit = $3 == "active" ? 2 : 3
      gap_limit = 16
      ratio = base > 0 ? $4 / base : 0
      verdict = (ratio <= limit && $5 < gap_limit) ? "PASS" : "FAIL"
      printf "  %-8s %-8s %7.3f s = %5.2f x zvx (target <= %d x)  largest gap %6.2f ms (target < %d ms)  %s\n",
             $2, $3, $4, ratio, limit, $5, gap_limit, verdict
    }'
}

status=0
echo
echo "== offscreen platform"
QT_QPA_PLATFORM=offscreen "$responsiveness" "$listing" "$search_text" "$inactive_seconds" \
  >"$work/offscreen.out" || status=$?
grep -v '^result ' "$work/offscreen.out"
[[ $status -le 1 ]] || die "the offscreen measurement could not run (status $status)"
echo "ratios:"
ratios <"$work/offscreen.out"
if command -v xvfb-run >/dev/null; then
  echo
  window_manager=
  command -v openbox >/dev/null && window_manager=openbox
  echo "== Xvfb${window_manager:+ with $window_manager}"
  status=0
  QT_QPA_PLATFORM=xcb WM="$window_manager" xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    bash -c '[[ -n $WM ]] && { "$WM" >/dev/null 2>&1 & sleep 1; }; exec "$@"' responsiveness \
    "$responsiveness" "$listing" "$search_text" "$inactive_seconds" >"$work/xvfb.out" || status=$?
  grep -v '^result ' "$work/xvfb.out"
  [[ $status -le 1 ]] || die "the Xvfb measurement could not run (status $status)"
  echo "ratios:"
  ratios <"$work/xvfb.out"
else
  echo "(xvfb-run is not installed: no measurement under Xvfb)"
fi
