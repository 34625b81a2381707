#!/usr/bin/env bash
# Times zvx (index build, searches, loading a valid index, export) against cat, wc -l, a memchr line count,
# grep and ripgrep on a generated listing of 512 MB, interleaved in one run over several rounds, and
# prints the medians and the ratios the engine is held to, each with PASS or FAIL.
#
# The searches are timed counting (zvx search --count) against grep -c and rg -c, and printing
# (first lines, offsets) against rg printing the lines; output that prints goes through a pipe,
# since grep and rg stop at their first match when they see /dev/null. rg maps the listing, as it
# does by default; its --no-mmap form is timed for information. The viewer's Find (one thread,
# every hit stored) is timed for the three words by stored_search, which reports its own time.
#
# Run as root, it also times the three counting searches cold against rg -F -i -c cold: the page
# cache dropped (echo 3 > /proc/sys/vm/drop_caches) before each run, the listing and the index read
# from the disk. Those rows are skipped otherwise.
#
# The index build and the three counting searches are timed once more on two cores alone (taskset -c
# 0,1, or PINNED_CORES), against the memchr line count and rg -F -i -c on the same cores (the build
# against the line count, and against rg for information), warm and (as root) the searches cold: zvx
# then chooses its threads from the cores it may run on, as on a two-core machine.
#
# Usage: bench/compare.sh BUILD_DIR
#   BUILD_DIR holds tools/zvx/zvx, bench/make_listing, bench/count_lines and bench/stored_search.
#   ROUNDS (default 5): rounds, each running every command once in turn.
#   LISTING_BYTES (default 536870912): size of the generated listing.
#   JOBS (default: the cores present, at most 4, as zvx chooses): threads zvx search runs on.
#   ADVERSARIAL_BYTES (default 104857600): size of the adversarial listing, lines of "e." and 77
#   "e" searched for 78 "e", where every position passes the scanner's probes and then fails late.
#   COLD (default 1 when root): 0 leaves out the cold rows.
#   PINNED_CORES (default 0,1): the cores of the pinned rows, as taskset -c takes them; empty leaves
#   those rows out.
# Exits non-zero only when the comparison itself cannot run; a FAIL is reported, not an error.
set -euo pipefail

die() {
  echo "compare.sh: $*" >&2
  exit 2
}

[[ $# -eq 1 ]] || die "usage: compare.sh BUILD_DIR"
[[ -d $1 ]] || die "no build directory $1"
build_dir=$(cd "$1" && pwd)
rounds=${ROUNDS:-5}
listing_bytes=${LISTING_BYTES:-536870912}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive number, not '$rounds'"
adversarial_bytes=${ADVERSARIAL_BYTES:-104857600}
cores=$(nproc)
jobs=${JOBS:-$((cores < 4 ? cores : 4))}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || die "JOBS must be a positive number, not '$jobs'"
[[ $listing_bytes =~ ^[1-9][0-9]*$ ]] || die "LISTING_BYTES must be a positive number, not '$listing_bytes'"
[[ $adversarial_bytes =~ ^[1-9][0-9]*$ ]] || die "ADVERSARIAL_BYTES must be a positive number, not '$adversarial_bytes'"

zvx=$build_dir/tools/zvx/zvx
make_listing=$build_dir/bench/make_listing
count_lines=$build_dir/bench/count_lines
stored_search=$build_dir/bench/stored_search
for tool in "$zvx" "$make_listing" "$count_lines" "$stored_search"; do
  [[ -x $tool ]] || die "$tool is missing: build $build_dir first (cmake --build $build_dir)"
done
for tool in rg grep cat wc awk sort date stat yes head nproc taskset; do
  command -v "$tool" >/dev/null || die "$tool is not installed (scripts/install-deps.sh --bench)"
done
[[ -x /usr/bin/time ]] || die "/usr/bin/time is not installed (scripts/install-deps.sh --bench)"

# The index file is named after the listing's path cut at its first ".": the folder must have none.
work=$(mktemp -d /tmp/fylex-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
[[ $work != *.* ]] || die "temporary folder $work has a '.' in its path"
listing=$work/listing.txt
index_file=$work/listing.zvx

read -r rare common absent < <("$make_listing" --words)
words=("$rare" "$common" "$absent")
kinds=(rare common absent)

echo "Generating a listing of $listing_bytes bytes in $work ..."
generated_entries=$("$make_listing" "$listing_bytes" "$listing")
cat "$listing" >/dev/null
cat "$listing" >/dev/null
"$zvx" index --force "$listing" >/dev/null || die "zvx could not index $listing"
[[ -f $index_file ]] || die "zvx wrote no index file $index_file"

pinned=${PINNED_CORES-0,1}
if [[ -n $pinned ]] && ! taskset -c "$pinned" true 2>/dev/null; then
  die "cannot run on cores $pinned (PINNED_CORES): taskset refused them"
fi

# Dropping the page cache needs root; the cold rows are left out without it.
cold=${COLD:-1}
if [[ $cold != 0 ]] && { [[ $(id -u) -ne 0 ]] || [[ ! -w /proc/sys/vm/drop_caches ]]; }; then
  echo "(not root: the cold rows are skipped)"
  cold=0
fi

adversarial=$work/adversarial.txt
adversarial_line=e.$(printf 'e%.0s' {1..77})
adversarial_word=$(printf 'e%.0s' {1..78})
echo "Generating an adversarial listing of $adversarial_bytes bytes ..."
{ yes "$adversarial_line" || true; } | head -c "$adversarial_bytes" >"$adversarial"
"$zvx" index --force "$adversarial" >/dev/null || die "zvx could not index $adversarial"

# --- the timed commands: each answers its status; 1 means "nothing found" for zvx, grep and rg --
run_noop() { :; }
run_index() { "$zvx" index --force "$listing" >/dev/null; }
# Counting, as grep -c and rg -c do; the two printing forms are timed too, for information.
run_search() { "$zvx" search -j "$jobs" --count "$listing" "$1" >/dev/null; }
run_search_lines() { "$zvx" search -j "$jobs" "$listing" "$1" | cat >/dev/null; return "${PIPESTATUS[0]}"; }
run_search_offsets() { "$zvx" search -j "$jobs" --offsets "$listing" "$1" | cat >/dev/null; return "${PIPESTATUS[0]}"; }
run_load() { "$zvx" show "$listing" 0 >/dev/null; }
# Every entry as a record, held to a few times the index build that it reads the listing like.
run_export_jsonl() { "$zvx" export "$listing" >/dev/null; }
run_export_csv() { "$zvx" export --format csv "$listing" >/dev/null; }
run_check() { "$zvx" check "$listing" >/dev/null; }
run_cat() { cat "$listing" >/dev/null; }
run_wc() { wc -l "$listing" >/dev/null; }
run_memchr() { "$count_lines" "$listing" >/dev/null; }
# grep stops at its first match when it writes to /dev/null; a pipe makes it read everything.
run_grep() { LC_ALL=C grep -F -i -c -- "$1" "$listing" | cat >/dev/null; return "${PIPESTATUS[0]}"; }
run_rg_read() { rg --no-mmap -F -i -c -- "$1" "$listing" >/dev/null; }
run_rg_mmap() { rg -F -i -c -- "$1" "$listing" >/dev/null; }
run_rg_lines() { rg -F -i -- "$1" "$listing" | cat >/dev/null; return "${PIPESTATUS[0]}"; }
run_search_adversarial() { "$zvx" search -j "$jobs" --count "$adversarial" "$adversarial_word" >/dev/null; }
# On the pinned cores alone; zvx takes as many threads as it may use there.
run_pinned_index() { taskset -c "$pinned" "$zvx" index --force "$listing" >/dev/null; }
run_pinned_search() { taskset -c "$pinned" "$zvx" search --count "$listing" "$1" >/dev/null; }
run_pinned_memchr() { taskset -c "$pinned" "$count_lines" "$listing" >/dev/null; }
run_pinned_rg() { taskset -c "$pinned" rg -F -i -c -- "$1" "$listing" >/dev/null; }
run_grep_adversarial() { LC_ALL=C grep -F -i -c -- "$adversarial_word" "$adversarial" | cat >/dev/null; return "${PIPESTATUS[0]}"; }

# Empties the page cache, so that the next command reads everything from the disk.
drop_caches() {
  sync
  echo 3 >/proc/sys/vm/drop_caches
}

declare -A samples=()
labels=()
declare -A described=()

# time_command LABEL DESCRIPTION FUNCTION ARGS...: runs it once and adds its nanoseconds to LABEL.
time_command() {
  local label=$1 description=$2
  shift 2
  local start end status=0
  start=$(date +%s%N)
  "$@" || status=$?
  end=$(date +%s%N)
  ((status <= 1)) || die "$description failed with status $status"
  if [[ -z ${described[$label]+set} ]]; then
    labels+=("$label")
    described[$label]=$description
  fi
  samples[$label]+="$((end - start)) "
}

# time_stored LABEL DESCRIPTION WORD: the viewer's search for WORD once, its hits stored; adds the
# search's own nanoseconds (as stored_search reports them) to LABEL.
time_stored() {
  local label=$1 description=$2 status=0 report
  report=$("$stored_search" "$listing" "$3") || status=$?
  ((status <= 1)) || die "$description failed with status $status"
  if [[ -z ${described[$label]+set} ]]; then
    labels+=("$label")
    described[$label]=$description
  fi
  samples[$label]+="${report#* } "
}

echo "Timing $rounds rounds ..."
for ((round = 1; round <= rounds; ++round)); do
  time_command noop "(timer overhead)" run_noop
  time_command index "zvx index --force" run_index
  # The build leaves the index file's pages to be written: out of the next rows' time.
  sync
  for i in 0 1 2; do
    time_command "search_${kinds[i]}" "zvx search --count ${words[i]}" run_search "${words[i]}"
  done
  for i in 0 1 2; do
    time_stored "stored_${kinds[i]}" "viewer search, hits stored: ${words[i]}" "${words[i]}"
  done
  for i in 0 1 2; do
    time_command "lines_${kinds[i]}" "zvx search ${words[i]} (first lines)" run_search_lines "${words[i]}"
    time_command "offsets_${kinds[i]}" "zvx search --offsets ${words[i]}" run_search_offsets "${words[i]}"
  done
  time_command load "zvx show 0 (load index)" run_load
  time_command export_jsonl "zvx export (JSON Lines)" run_export_jsonl
  time_command export_csv "zvx export --format csv" run_export_csv
  time_command check "zvx check" run_check
  time_command cat "cat" run_cat
  time_command wc "wc -l" run_wc
  time_command memchr "memchr line count" run_memchr
  for i in 0 1 2; do
    time_command "grep_${kinds[i]}" "grep -F -i -c ${words[i]}" run_grep "${words[i]}"
    time_command "rgread_${kinds[i]}" "rg --no-mmap -F -i -c ${words[i]}" run_rg_read "${words[i]}"
    time_command "rgmmap_${kinds[i]}" "rg -F -i -c ${words[i]}" run_rg_mmap "${words[i]}"
    time_command "rglines_${kinds[i]}" "rg -F -i ${words[i]} (lines)" run_rg_lines "${words[i]}"
  done
  time_command adversarial "zvx search --count (adversarial)" run_search_adversarial
  time_command grep_adversarial "grep -F -i -c (adversarial)" run_grep_adversarial
  if [[ -n $pinned ]]; then
    time_command pinned_index "cores $pinned: zvx index --force" run_pinned_index
    sync
    time_command pinned_memchr "cores $pinned: memchr line count" run_pinned_memchr
    for i in 0 1 2; do
      time_command "pinned_search_${kinds[i]}" "cores $pinned: zvx search --count ${words[i]}" run_pinned_search "${words[i]}"
      time_command "pinned_rg_${kinds[i]}" "cores $pinned: rg -F -i -c ${words[i]}" run_pinned_rg "${words[i]}"
    done
  fi
  if ((cold)); then
    for i in 0 1 2; do
      drop_caches
      time_command "coldsearch_${kinds[i]}" "zvx search --count ${words[i]} (cold)" run_search "${words[i]}"
      drop_caches
      time_command "coldrg_${kinds[i]}" "rg -F -i -c ${words[i]} (cold)" run_rg_mmap "${words[i]}"
      if [[ -n $pinned ]]; then
        drop_caches
        time_command "pinned_coldsearch_${kinds[i]}" "cores $pinned: zvx search --count ${words[i]} (cold)" \
          run_pinned_search "${words[i]}"
        drop_caches
        time_command "pinned_coldrg_${kinds[i]}" "cores $pinned: rg -F -i -c ${words[i]} (cold)" run_pinned_rg "${words[i]}"
      fi
    done
    # The next round's warm rows read from memory again.
    cat "$listing" "$index_file" "$adversarial" "${adversarial%.txt}.zvx" >/dev/null
  fi
  echo "  round $round of $rounds done"
done

median() {
  tr ' ' '\n' <<<"$1" | awk 'NF' | sort -n | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

declare -A ms=()
overhead=$(median "${samples[noop]}")
for label in "${labels[@]}"; do
  [[ $label == noop ]] && continue
  # stored_search times itself: no timer overhead to take off.
  [[ $label == stored_* ]] && o=0 || o=$overhead
  ms[$label]=$(awk -v ns="$(median "${samples[$label]}")" -v o="$o" \
    'BEGIN { t = ns - o; if (t < 0) t = 0; printf "%.3f", t / 1e6 }')
done

# --- figures that are not times ---------------------------------------------------------------
index_bytes=$(stat -c %s "$index_file")
entries=$(((index_bytes - 8) / 4))
/usr/bin/time -f %M -o "$work/peak" "$zvx" index --force "$listing" >/dev/null || die "zvx index failed"
peak_kb=$(tail -n 1 "$work/peak")
/usr/bin/time -f %M -o "$work/export-peak" "$zvx" export "$listing" >/dev/null || die "zvx export failed"
export_peak_kb=$(tail -n 1 "$work/export-peak")
export_bytes=$("$zvx" export "$listing" | wc -c)
declare -A zvx_hits=() rg_lines=() grep_lines=()
for i in 0 1 2; do
  word=${words[i]}
  zvx_hits[$word]=$("$zvx" search --count "$listing" "$word" || true)
  rg_lines[$word]=$(rg -F -i -c -- "$word" "$listing" || true)
  grep_lines[$word]=$(LC_ALL=C grep -F -i -c -- "$word" "$listing" || true)
done

# --- report -----------------------------------------------------------------------------------
echo
echo "Machine: $cores cores; zvx search on $jobs threads (JOBS)"
echo "Listing: $listing_bytes bytes, $entries entries (the generator wrote $generated_entries)," \
  "$rounds rounds, timer overhead $(awk -v o="$overhead" 'BEGIN { printf "%.2f", o / 1e6 }') ms subtracted"
for i in 0 1 2; do
  word=${words[i]}
  echo "  ${kinds[i]} word '$word': ${zvx_hits[$word]} entries with hits (zvx), ${rg_lines[$word]:-0} lines (rg)," \
    "${grep_lines[$word]:-0} lines (grep)"
done
echo
printf '%-38s %12s %10s\n' "command" "median ms" "MB/s"
for label in "${labels[@]}"; do
  [[ $label == noop ]] && continue
  bytes=$listing_bytes
  [[ $label == *adversarial ]] && bytes=$adversarial_bytes
  awk -v d="${described[$label]}" -v t="${ms[$label]}" -v b="$bytes" \
    'BEGIN { rate = t > 0 ? sprintf("%.0f", b / 1048576 / (t / 1000)) : "-"; printf "%-38s %12.1f %10s\n", d, t, rate }'
done

# ratio NAME NUMERATOR DENOMINATOR LIMIT [AIM]: prints the ratio and PASS when it is at most LIMIT.
ratio() {
  awk -v n="$1" -v a="$2" -v b="$3" -v limit="$4" -v aim="${5:-}" 'BEGIN {
    r = b > 0 ? a / b : 0
    printf "  %-52s %7.3f  (target <= %s%s)  %s\n", n, r, limit, aim != "" ? ", aim " aim : "", r <= limit ? "PASS" : "FAIL"
  }'
}

# information NAME NUMERATOR DENOMINATOR: prints a ratio that is held to no limit.
information() {
  awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN {
    r = b > 0 ? a / b : 0
    printf "  %-52s %7.3f  (for information)\n", n, r
  }'
}

echo
echo "Ratios:"
ratio "zvx index --force / 32 KB read()+memchr" "${ms[index]}" "${ms[memchr]}" 1.0 0.8
for i in 0 2 1; do
  ratio "search --count ${words[i]} / rg -F -i -c (${kinds[i]})" "${ms[search_${kinds[i]}]}" "${ms[rgmmap_${kinds[i]}]}" 1.0 0.7
done
for i in 0 1 2; do
  ratio "search ${words[i]} (lines) / rg -F -i ${words[i]}" "${ms[lines_${kinds[i]}]}" "${ms[rglines_${kinds[i]}]}" 1.0 0.8
  ratio "search --offsets ${words[i]} / rg -F -i ${words[i]}" "${ms[offsets_${kinds[i]}]}" "${ms[rglines_${kinds[i]}]}" 1.0 0.8
done
for i in 0 1 2; do
  ratio "search --count ${words[i]} / rg --no-mmap -F -i -c" "${ms[search_${kinds[i]}]}" "${ms[rgread_${kinds[i]}]}" 1.0
done
if ((cold)); then
  for i in 0 2 1; do
    ratio "cold: search --count ${words[i]} / rg -F -i -c (${kinds[i]})" "${ms[coldsearch_${kinds[i]}]}" \
      "${ms[coldrg_${kinds[i]}]}" 1.0
  done
fi
if [[ -n $pinned ]]; then
  ratio "cores $pinned: zvx index --force / memchr line count" "${ms[pinned_index]}" "${ms[pinned_memchr]}" 1.0 0.8
  # A build finds every entry where a search looks for one word: shown beside the search's row, not
  # held to it.
  information "cores $pinned: zvx index --force / rg (${words[2]})" "${ms[pinned_index]}" "${ms[pinned_rg_absent]}"
  for i in 0 2 1; do
    ratio "cores $pinned: search --count ${words[i]} / rg (${kinds[i]})" "${ms[pinned_search_${kinds[i]}]}" \
      "${ms[pinned_rg_${kinds[i]}]}" 1.0 0.7
  done
  if ((cold)); then
    for i in 0 2 1; do
      ratio "cores $pinned, cold: search --count ${words[i]} / rg" "${ms[pinned_coldsearch_${kinds[i]}]}" \
        "${ms[pinned_coldrg_${kinds[i]}]}" 1.0
    done
  fi
fi
for i in 0 1 2; do
  ratio "search ${words[i]} / grep -F -i -c ${words[i]}" "${ms[search_${kinds[i]}]}" "${ms[grep_${kinds[i]}]}" 0.5
done
# extremes PREFIX: the slowest and the fastest of the three words' medians of the rows PREFIX_*.
extremes() {
  printf '%s\n' "${ms[$1_rare]}" "${ms[$1_common]}" "${ms[$1_absent]}" | sort -g | awk 'NR == 1 { f = $1 } END { print $1, f }'
}
read -r slowest fastest < <(extremes search)
ratio "slowest / fastest word (--count)" "$slowest" "$fastest" 1.3 1.15
read -r slowest fastest < <(extremes lines)
information "slowest / fastest word (lines)" "$slowest" "$fastest"
read -r slowest fastest < <(extremes stored)
ratio "slowest / fastest word (viewer search, hits stored)" "$slowest" "$fastest" 1.3 1.15
ratio "adversarial: zvx search --count / grep -F -i -c" "${ms[adversarial]}" "${ms[grep_adversarial]}" 3.0
ratio "loading a valid index / index build" "${ms[load]}" "${ms[index]}" 0.1
ratio "export (JSON Lines) / index build" "${ms[export_jsonl]}" "${ms[index]}" 3.0
ratio "export --format csv / index build" "${ms[export_csv]}" "${ms[index]}" 3.0
awk -v kb="$peak_kb" -v n="$entries" 'BEGIN {
  over = (kb * 1024 - 4 * n) / 1048576
  printf "  %-52s %7.1f  (target < 16 MB; peak %.1f MB, offsets %.1f MB)  %s\n", \
    "peak memory of index build - 4 bytes x entries (MB)", over, kb / 1024, 4 * n / 1048576, over < 16 ? "PASS" : "FAIL"
}'
awk -v kb="$export_peak_kb" -v n="$entries" -v out="$export_bytes" 'BEGIN {
  over = (kb * 1024 - 4 * n) / 1048576
  printf "  %-52s %7.1f  (target < 16 MB; peak %.1f MB, %.0f MB of JSON Lines written)  %s\n", \
    "peak memory of export - 4 bytes x entries (MB)", over, kb / 1024, out / 1048576, over < 16 ? "PASS" : "FAIL"
}'
