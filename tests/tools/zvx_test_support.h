// Helpers of the zvx end-to-end tests: a scratch directory, file bytes, running the real zvx binary
// without a shell, index file bytes, and a reference model of the entry scan.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support/temp_dir.h"

namespace zvx_test {

namespace fs = std::filesystem;

using ScratchDir = fylex_test::TempDir;

void WriteBytes(const fs::path& file, const std::string& bytes);
std::string ReadBytes(const fs::path& file);

// Modification time of `file` in nanoseconds since the epoch (not following a link).
std::int64_t ModificationTime(const fs::path& file);
// Sets the modification and access time of `file` to 2001-09-09 (an instant far in the past).
void SetOldModificationTime(const fs::path& file);

struct RunOptions {
  RunOptions() = default;
  // Run in `directory` (so that `{dir}` reads as "in dir").
  RunOptions(fs::path directory) : workingDirectory(std::move(directory)) {}  // NOLINT(google-explicit-constructor)

  fs::path workingDirectory;  // empty: the test's own
  // Run as this user and group (needs root); used to make permission bits count.
  std::optional<uid_t> user;
  std::optional<gid_t> group;
  int hangGuardSeconds = 300;  // the process is killed when it has not ended by then
  // A program and its arguments that run zvx, given after them (as `strace ... zvx ...`); empty: zvx
  // runs itself.
  std::vector<std::string> wrapper;
  // Standard output goes to this file (opened for writing) instead of being captured.
  std::optional<fs::path> standardOutput;
  // The process may map at most this many bytes (RLIMIT_AS), as `ulimit -v` or `prlimit --as` set.
  std::optional<std::uint64_t> addressSpaceBytes;
  // The child's XDG_CACHE_HOME, where zvx keeps the indexes of listings in read-only folders; by
  // default a path that can never be a folder, so that such indexes stay in memory.
  std::optional<fs::path> cacheHome;
  // The process may have at most this many files open (RLIMIT_NOFILE, as `ulimit -n` sets): its
  // descriptors are numbered below it. Set just before zvx starts.
  std::optional<std::uint64_t> openFiles;
};

struct RunResult {
  bool exited = false;    // ended by exit (not by a signal)
  int exitStatus = -1;    // when exited
  bool killedAsHung = false;
  std::string out;
  std::string err;
};

// True when zvx is built with the address sanitizer, whose runtime needs room of its own (address
// space, file descriptors) that some limits do not leave it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// Child exit statuses that mean the run could not be set up (the test skips on them).
inline constexpr int kCannotDropPrivileges = 125;
inline constexpr int kCannotExec = 127;

// Runs FYLEX_ZVX_PATH with `arguments` (fork and exec, no shell), capturing stdout and stderr.
RunResult RunZvx(const std::vector<std::string>& arguments, const RunOptions& options = {});

// How the run ended and the first 2,000 bytes of its stdout and stderr, for failure messages.
std::string Describe(const RunResult& run);

// True when the run ended by exit with `status`.
inline bool Exited(const RunResult& run, int status) { return run.exited && run.exitStatus == status; }

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The bytes an index file must hold: little-endian listing length, count, offsets.
std::string IndexFileBytes(std::int32_t listingLength, const std::vector<std::int32_t>& offsets);

// Decoded index file; false when `bytes` is not 8 + 4 * count long.
struct IndexContent {
  std::int32_t listingLength = 0;
  std::vector<std::int32_t> offsets;
};
bool DecodeIndexFile(const std::string& bytes, IndexContent& content);

// An independent model of the slice-by-slice entry scan: the listing read in slices of `sliceBytes`
// bytes; a full slice reads on as getline(buffer, 80) does (at most 79 more characters, and a line
// feed right after them consumed too); each slice split into lines of at most 79 characters from its
// own start; a line is an entry start when its first "." lies in the first nine characters after
// the colour codes it begins with (ANSI control sequences, "@X" and two hex digits), before any
// zero byte.
std::vector<std::int32_t> ModelEntryStarts(const std::string& listing, std::size_t sliceBytes);

// Leftmost position of `pattern` in `text` from `from` up to `to` (exclusive), the letters a-z
// matching either case and every other byte only itself; npos when none.
std::size_t FoldedFind(const std::string& text, const std::string& pattern, std::size_t from, std::size_t to);

}  // namespace zvx_test
