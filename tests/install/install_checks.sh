#!/usr/bin/env bash
# Checks of an installed Fylex, run by CTest: install_checks.sh CHECK ARGUMENTS...
#   tree BUILD PREFIX SOURCE [sanitized]
#                                 install BUILD into PREFIX (emptied first): the file list, no build
#                                 path inside (except in a sanitized build, whose reports name their
#                                 sources), modes, icon sizes
#   zvx PREFIX SAMPLES            the installed zvx indexes, checks, searches and shows a sample copy
#   desktop PREFIX                desktop-file-validate on the installed desktop entry
#   manuals PREFIX                both installed manual pages render at 80 columns without warnings
#   command-line PREFIX VERSION   the installed fylex's --help, --version (no display) and refusals
#   viewer PREFIX PROBE SAMPLES   the installed fylex, moved elsewhere, offscreen with a sample named:
#                                 the list window with the listing's rows, the icon and the dialogs,
#                                 Help|Read me finding the installed README.TXT or saying it is none
#   package BUILD OUTPUT SOURCE   the Debian package: its file list, computed dependencies, lintian
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
# A fresh folder with no "." in its path: the index path is cut at the listing path's first ".".
scratch_dir() {
  mktemp -d /tmp/fylex-install-test-XXXXXXXX
}

check_tree() {
  local build=$1 prefix=$2 source=$3 sanitized=${4:-}
  rm -rf "$prefix"
  if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log" >&2
    fail "cmake --install into $prefix"
    return
  fi
  local listed
  listed=$(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)
  if ! diff <(LC_ALL=C sort "$here/expected_files.txt") <(echo "$listed"); then
    fail "the installed files differ from tests/install/expected_files.txt (< expected, > installed)"
  fi
  for program in bin/fylex bin/zvx; do
    [[ -x "$prefix/$program" ]] || fail "$program is not executable"
  done
  # Relocatable: nothing installed names the checkout or the build folder.
  local named
  if [[ "$sanitized" == sanitized ]]; then
    named=$(grep -rlF -e "$(realpath "$source")" -e "$(realpath "$build")" "$prefix/share" || true)
  else
    named=$(grep -rlF -e "$(realpath "$source")" -e "$(realpath "$build")" "$prefix" || true)
  fi
  [[ -z "$named" ]] || fail "installed files name the build's absolute paths: $named"
  if readelf -d "$prefix/bin/fylex" "$prefix/bin/zvx" | grep -qE 'RPATH|RUNPATH'; then
    fail "an installed program carries a library search path"
  fi
  local size
  for png in "$prefix"/share/icons/hicolor/*x*/apps/fylex.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    local width height
    width=$(od -An -tu1 -j16 -N4 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
    height=$(od -An -tu1 -j20 -N4 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
    [[ "${width}x${height}" == "$size" ]] || fail "$png is ${width}x${height}, not $size"
  done
  cmp -s "$prefix/share/doc/fylex/README.TXT" "$source/README.TXT" ||
    fail "the installed README.TXT is not the checkout's"
}

check_zvx() {
  local prefix=$1 samples=$2 zvx=$1/bin/zvx dir out
  dir=$(scratch_dir)
  trap 'rm -rf "$dir"' RETURN
  cp "$samples/shareware-cd.txt" "$dir/listing.txt"
  out=$("$zvx" check "$dir/listing.txt")
  [[ $? -eq 1 && "$out" == "Pending" ]] || fail "zvx check before indexing: '$out'"
  # The entries and the entries that hold "modem" in any case, counted by the entry rule: a line
  # whose first "." stands within its first nine characters starts an entry.
  local model entries hits
  model=$(awk '{ i = index($0, "."); if (i > 0 && i <= 9) n++
                 if (tolower($0) ~ /modem/ && !(n in hit)) { hit[n] = 1; c++ } }
               END { print n, c }' "$dir/listing.txt")
  read -r entries hits <<<"$model"
  out=$("$zvx" index "$dir/listing.txt")
  [[ $? -eq 0 && "$out" == "$dir/listing.txt: $entries entries" ]] ||
    fail "zvx index printed '$out', the sample has $entries entries"
  [[ -s "$dir/listing.zvx" ]] || fail "zvx index wrote no $dir/listing.zvx"
  out=$("$zvx" check "$dir/listing.txt")
  [[ $? -eq 0 && "$out" == "Done" ]] || fail "zvx check after indexing: '$out'"
  out=$("$zvx" search --count "$dir/listing.txt" MoDeM)
  [[ "$out" == "$hits" ]] || fail "zvx search --count MoDeM: '$out', the sample has $hits such entries"
  out=$("$zvx" search "$dir/listing.txt" modem | wc -l)
  [[ "$out" == "$hits" ]] || fail "zvx search listed $out hits, not $hits"
  # Entry 7 as the entry rule cuts it out of the listing, byte for byte.
  awk '{ i = index($0, "."); if (i > 0 && i <= 9) n++ } n == 8 { print }' "$dir/listing.txt" \
    >"$dir/entry-expected"
  "$zvx" show "$dir/listing.txt" 7 >"$dir/entry-shown"
  [[ $? -eq 0 && -s "$dir/entry-shown" ]] || fail "zvx show 7 printed nothing"
  cmp -s "$dir/entry-expected" "$dir/entry-shown" || fail "zvx show 7 is not the listing's eighth entry"
  "$zvx" frobnicate "$dir/listing.txt" 2>/dev/null
  [[ $? -eq 2 ]] || fail "zvx with an unknown command does not exit with status 2"
}

check_command_line() {
  local fylex=$1/bin/fylex version=$2 dir
  dir=$(scratch_dir)
  trap 'rm -rf "$dir"' RETURN
  # No display of any kind: --help and --version must not need one.
  local headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
  "${headless[@]}" "$fylex" --version >"$dir/out" 2>"$dir/err"
  [[ $? -eq 0 && "$(cat "$dir/out")" == "fylex $version" && ! -s "$dir/err" ]] ||
    fail "fylex --version: '$(cat "$dir/out")' / '$(cat "$dir/err")'"
  "${headless[@]}" "$fylex" --help >"$dir/out" 2>"$dir/err"
  [[ $? -eq 0 && ! -s "$dir/err" ]] || fail "fylex --help did not exit 0 quietly: $(cat "$dir/err")"
  grep -q '^Usage: fylex \[--\] \[LISTING\]' "$dir/out" || fail "fylex --help prints no usage"
  local wrong expected
  for wrong in "--bogus|unknown option '--bogus'" "one.txt two.txt|one listing at a time"; do
    expected=${wrong#*|}
    # shellcheck disable=SC2086  # the arguments are split on purpose
    "${headless[@]}" "$fylex" ${wrong%%|*} >"$dir/out" 2>"$dir/err"
    [[ $? -eq 2 ]] || fail "fylex ${wrong%%|*} does not exit with status 2"
    [[ ! -s "$dir/out" ]] || fail "fylex ${wrong%%|*} printed on stdout"
    grep -qF "$expected" "$dir/err" || fail "fylex ${wrong%%|*} says '$(cat "$dir/err")', not '$expected'"
  done
}

# Runs the viewer at $1 offscreen with the probe; the probe's report is in $dir/report.
run_probed() {
  local fylex=$1
  shift
  QT_QPA_PLATFORM=offscreen HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}verify_asan_link_order=0" \
    LD_PRELOAD="$probe" FYLEX_PROBE_REPORT="$dir/report" timeout 60 "$fylex" "$@" \
    >"$dir/viewer.log" 2>&1
}

check_viewer() {
  local prefix=$1 probe=$2 samples=$3 dir
  dir=$(scratch_dir)
  trap 'rm -rf "$dir"' RETURN
  mkdir -p "$dir/home" "$dir/runtime" "$dir/lists"
  chmod 700 "$dir/runtime"
  # The tree is moved before it runs: nothing may depend on where it was installed.
  cp -a "$prefix" "$dir/moved"
  local fylex=$dir/moved/bin/fylex
  export FYLEX_PROBE_ICON=$dir/moved/share/icons/hicolor/16x16/apps/fylex.png
  cp "$samples/utility-shed.txt" "$samples/utility-shed.zvx" "$dir/lists/"
  local listing=$dir/lists/utility-shed.txt entries
  entries=$(awk '{ i = index($0, "."); if (i > 0 && i <= 9) n++ } END { print n }' "$listing")

  FYLEX_PROBE_LISTING=1 FYLEX_PROBE_MENU='&About...|&Find...|&Read me...' run_probed "$fylex" "$listing"
  local status=$?
  echo "--- fylex LISTING (indexed), then About, Find and Read me:"
  cat "$dir/report"
  [[ $status -eq 0 ]] || fail "fylex LISTING offscreen ended with status $status: $(tail -5 "$dir/viewer.log")"
  grep -qxF "identity: fylex icon=same" "$dir/report" ||
    fail "the frame does not carry the Fylex icon and the desktop file name fylex"
  grep -qxF "child: $listing icon=same" "$dir/report" ||
    fail "the list window captioned $listing did not appear with the Fylex icon"
  local rows
  rows=$(sed -n 's/^rows: //p' "$dir/report")
  # The window shows a screenful of rows: at least ten of the sample's entries.
  [[ -n "$rows" && $rows -ge 10 && $rows -le $entries ]] ||
    fail "the list window drew ${rows:-no} text lines, not a screenful of the $entries entries"
  for caption in "About Fylex" "Search"; do
    grep -qxF "dialog: $caption fixed=1 minmax=0 centred=1 icon=same" "$dir/report" ||
      fail "the $caption dialog is not a fixed-size dialog window centred on the frame with the icon"
  done
  grep -qxF "readme: $dir/moved/share/doc/fylex/README.TXT" "$dir/report" ||
    fail "Help|Read me did not show the installed README.TXT"
  grep -qx "readme-text: FYLEX" "$dir/report" || fail "the Read me window does not show README.TXT's text"
  grep -q '^message:' "$dir/report" && fail "a message box came up"

  # A listing without its index, its name not UTF-8: the question and the progress dialog, as
  # File|Open shows them, and the index written beside it under the same bytes.
  local unindexed=$dir/lists/$'caf\xe9-files'
  cp "$samples/shareware-cd.txt" "$unindexed.txt"
  FYLEX_PROBE_LISTING=1 run_probed "$fylex" "$unindexed.txt"
  status=$?
  echo "--- fylex LISTING (not indexed):"
  cat "$dir/report"
  [[ $status -eq 0 ]] || fail "fylex with an unindexed listing ended with status $status"
  grep -qxF "message: File is not indexed.  OK to proceed?" "$dir/report" || fail "no reindex question"
  [[ $(grep -cxF "dialog: Reindex File fixed=1 minmax=0 centred=1 icon=same" "$dir/report") -eq 2 ]] ||
    fail "the question and the progress dialog are not fixed-size dialog windows centred on the frame"
  # The caption shows the name's byte 0xE9 as a character of its own (the code page of captions).
  grep -qx "child: $dir/lists/caf.\{1,4\}-files\.txt icon=same" "$dir/report" ||
    fail "the indexed listing was not shown"
  [[ -s "$unindexed.zvx" ]] || fail "no index was written beside the listing"

  rm "$dir/moved/share/doc/fylex/README.TXT"
  FYLEX_PROBE_MENU='&Read me...' run_probed "$fylex"
  status=$?
  echo "--- fylex without README.TXT, Help|Read me:"
  cat "$dir/report"
  [[ $status -eq 0 ]] || fail "fylex offscreen ended with status $status: $(tail -5 "$dir/viewer.log")"
  grep -q "^message: README.TXT.*cannot be found.*$dir/moved/bin/README.TXT.*$dir/moved/share/doc/fylex/README.TXT" \
    "$dir/report" || fail "Help|Read me without README.TXT does not say where it was looked for"
  grep -q '^readme:' "$dir/report" && fail "Help|Read me opened a window without README.TXT"
}

check_desktop() {
  local entry=$1/share/applications/fylex.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
  local key
  for key in "Name=Fylex" "Exec=fylex %f" "Icon=fylex" "Terminal=false" "Type=Application"; do
    grep -qxF "$key" "$entry" || fail "$entry has no line $key"
  done
  for key in GenericName Comment Categories; do
    grep -q "^$key=." "$entry" || fail "$entry has no $key"
  done
}

check_manuals() {
  local page warnings text
  for page in "$1"/share/man/man1/fylex.1.gz "$1"/share/man/man1/zvx.1.gz; do
    warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z "$warnings" ]] || fail "man --warnings on $page: $warnings"
    text=$(MANWIDTH=80 LC_ALL=C.UTF-8 MAN_KEEP_FORMATTING= man -l "$page" 2>/dev/null | col -b)
    local section
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "THE INDEX FILE" "EXIT STATUS" EXAMPLES; do
      grep -qx "$section" <<<"$text" || fail "$page has no section $section"
    done
    awk 'length > 80' <<<"$text" | grep -q . && fail "$page renders lines longer than 80 columns"
  done
}

check_package() {
  local build=$1 output=$2 source=$3
  rm -rf "$output"
  mkdir -p "$output"
  if ! cpack --config "$build/CPackConfig.cmake" -B "$output" >"$output/cpack.log" 2>&1; then
    cat "$output/cpack.log" >&2
    fail "cpack"
    return
  fi
  local debs=("$output"/fylex_*_amd64.deb)
  [[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { fail "cpack made no fylex_*_amd64.deb"; return; }
  local deb=${debs[0]}
  echo "package: $deb"
  local listed
  listed=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort)
  diff <(LC_ALL=C sort "$here/expected_files.txt") <(echo "$listed") ||
    fail "the package's files differ from tests/install/expected_files.txt"
  local depends
  depends=$(dpkg-deb --field "$deb" Depends)
  echo "Depends: $depends"
  for library in libc6 libqt6widgets6 libstdc++6; do
    grep -q "\b$library\b" <<<"$depends" || fail "Depends does not name $library: $depends"
  done
  lintian --fail-on error --info "$deb" 2>&1 | grep -v '^running with root privileges' |
    tee "$output/lintian.log"
  [[ ${PIPESTATUS[0]} -eq 0 ]] || fail "lintian reports an error on $deb"
}

check=${1:-}
shift || true
case "$check" in
  tree) check_tree "$@" ;;
  zvx) check_zvx "$@" ;;
  desktop) check_desktop "$@" ;;
  manuals) check_manuals "$@" ;;
  command-line) check_command_line "$@" ;;
  viewer) check_viewer "$@" ;;
  package) check_package "$@" ;;
  *) echo "usage: install_checks.sh tree|zvx|command-line|viewer|desktop|manuals|package ARGUMENTS..." >&2
     exit 2 ;;
esac
finish
