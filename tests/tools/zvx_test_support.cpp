/*
 * Runs the zvx binary in a child process and supplies the file, index and listing helpers that
 * tests compare its behaviour against. RunZvx builds argument and environment arrays, forks,
 * applies the requested limits and identity in the child, then collects output through two pipes
 * until they close or the deadline passes. The index helpers are inverses of one another: one
 * encodes a length and offsets into bytes, the other checks and decodes them. ModelEntryStarts
 * computes the expected offsets from a listing, using LeadingCodes to look past colour codes. The
 * functions share no mutable state, so tests can call them in any order.
 */
#include "tests/tools/zvx_test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

namespace zvx_test {

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) throw std::runtime_error("cannot write " + file.string());
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns -1 when lstat fails, for instance because the file does not exist.
std::int64_t ModificationTime(const fs::path& file) {
  struct stat info;
  if (::lstat(file.c_str(), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

void SetOldModificationTime(const fs::path& file) {
  struct timespec times[2];
  times[0].tv_sec = 1'000'000'000;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  // Flags of 0 make this follow a symbolic link, whereas ModificationTime reads the link itself;
  // given a link, the two act on different files.
  if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) throw std::runtime_error("utimensat failed");
}

namespace {

// Beneath a device file: no folder can ever be made there.
constexpr const char* kNoCacheHome = "/dev/null/no-cache";

// Runs only in the forked child. The error text is fetched first because a later write may change
// errno. _exit skips the exit handlers and stdio buffers inherited from the test process, which
// would otherwise run or be flushed a second time.
void ChildFail(int status, const char* what) {
  const char* reason = std::strerror(errno);
  (void)!::write(STDERR_FILENO, what, std::strlen(what));
  (void)!::write(STDERR_FILENO, reason, std::strlen(reason));
  (void)!::write(STDERR_FILENO, "\n", 1);
  ::_exit(status);
}

}  // namespace

// If the pipes or the fork fail, the test is marked failed and the default result comes back, with
// exited false and status -1. Setup errors inside the child show up as exit statuses 125 or 127
// instead.
RunResult RunZvx(const std::vector<std::string>& arguments, const RunOptions& options) {
  RunResult result;
  // Everything the child needs is prepared before fork: after it only system calls run.
  const std::string program = FYLEX_ZVX_PATH;
  // With a wrapper, its first word is the program executed and zvx becomes one of its arguments.
  // execve does not search PATH, so that first word must be a usable path.
  std::vector<std::string> words = options.wrapper;
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not be altered from here until the exec;
  // envp depends on settings in the same way.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string directory = options.workingDirectory.string();
  const std::string outputFile = options.standardOutput ? options.standardOutput->string() : std::string();
  // The environment, with XDG_CACHE_HOME in place of the test's own.
  std::vector<std::string> settings;
  for (char** setting = environ; *setting != nullptr; ++setting) {
    // The 15 characters compared include the "=", so a variable whose name merely begins with
    // XDG_CACHE_HOME is kept.
    if (std::strncmp(*setting, "XDG_CACHE_HOME=", 15) != 0) settings.emplace_back(*setting);
  }
  settings.push_back("XDG_CACHE_HOME=" + (options.cacheHome ? options.cacheHome->string() : std::string(kNoCacheHome)));
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);

  int outPipe[2];
  int errPipe[2];
  // O_CLOEXEC closes the original pipe descriptors at exec, while the copies dup2 makes on 1 and 2
  // lack the flag and survive. A stray write end left open in zvx would delay end of file in the
  // parent.
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed: " << std::strerror(errno);
    return result;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    return result;
  }
  if (child == 0) {
    if (options.standardOutput) {
      // Without O_CREAT or O_TRUNC the file must already exist and keeps its old length. Nothing
      // then writes to the stdout pipe, so result.out stays empty.
      const int file = ::open(outputFile.c_str(), O_WRONLY | O_CLOEXEC);
      if (file < 0) ChildFail(kCannotExec, "cannot open the standard output file: ");
      ::dup2(file, STDOUT_FILENO);
    } else {
      ::dup2(outPipe[1], STDOUT_FILENO);
    }
    ::dup2(errPipe[1], STDERR_FILENO);
    if (options.addressSpaceBytes) {
      const struct rlimit limit = {*options.addressSpaceBytes, *options.addressSpaceBytes};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ChildFail(kCannotExec, "cannot limit the address space: ");
    }
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
    // The group changes come before setuid, since a process that has given up root may no longer
    // change its groups. Clearing the supplementary groups keeps root's memberships from granting
    // access that the chosen user lacks.
    if (options.group && (::setgroups(0, nullptr) != 0 || ::setgid(*options.group) != 0)) {
      ChildFail(kCannotDropPrivileges, "cannot change group: ");
    }
    if (options.user && ::setuid(*options.user) != 0) ChildFail(kCannotDropPrivileges, "cannot change user: ");
    // Entered after the identity change, so the chosen user needs search permission on the
    // directory.
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ChildFail(kCannotExec, "cannot chdir: ");
    // Applied after the opens above, because a low limit could leave them no descriptor number to
    // use.
    if (options.openFiles) {
      const struct rlimit limit = {*options.openFiles, *options.openFiles};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ChildFail(kCannotExec, "cannot limit the open files: ");
    }
    ::execve(words[0].c_str(), argv.data(), envp.data());
    ChildFail(kCannotExec, "cannot exec zvx: ");
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.hangGuardSeconds);
  // Both pipes are watched together: reading one to its end first could leave the child blocked on
  // the other once that one filled up.
  struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The remaining time is cut to whole milliseconds, so less than one millisecond counts as
    // expired. A poll that times out finds no ready pipe and comes back here.
    if (left.count() <= 0) {
      ::kill(child, SIGKILL);
      result.killedAsHung = true;
      break;
    }
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll ignores negative descriptors, so a finished pipe is skipped while the other is
        // still being read.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const struct pollfd& entry : fds) {
    if (entry.fd >= 0) ::close(entry.fd);
  }
  int status = 0;
  // Reaps the child on the killed path too, so no zombie is left; a signal may interrupt the wait,
  // hence the retry.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exited = WIFEXITED(status);
  result.exitStatus = result.exited ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Describe(const RunResult& run) {
  std::ostringstream text;
  text << "exited " << run.exited << " status " << run.exitStatus << (run.killedAsHung ? " (killed: hung)" : "")
       << "\nstdout: " << run.out.substr(0, 2000) << "\nstderr: " << run.err.substr(0, 2000);
  return text.str();
}

// For length 300 and the single offset 5 the result is 12 bytes: 2C 01 00 00, 01 00 00 00, 05 00
// 00 00.
std::string IndexFileBytes(std::int32_t listingLength, const std::vector<std::int32_t>& offsets) {
  std::string bytes;
  const auto put = [&bytes](std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((bits >> shift) & 0xFFu));
  };
  put(listingLength);
  put(static_cast<std::int32_t>(offsets.size()));
  for (std::int32_t offset : offsets) put(offset);
  return bytes;
}

bool DecodeIndexFile(const std::string& bytes, IndexContent& content) {
  const auto get = [&bytes](std::size_t at) {
    std::uint32_t bits = 0;
    // Going through unsigned char stops a byte of 0x80 or more from being sign-extended over the
    // higher bits.
    for (std::size_t i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return static_cast<std::int32_t>(bits);
  };
  if (bytes.size() < 8) return false;
  content.listingLength = get(0);
  const std::int32_t count = get(4);
  // The sign is tested before the cast, which would turn a negative count into a huge size. Two
  // offsets need exactly 16 bytes. On this failure listingLength is already overwritten while
  // offsets keeps its old content.
  if (count < 0 || bytes.size() != 8 + 4 * static_cast<std::size_t>(count)) return false;
  content.offsets.clear();
  for (std::int32_t i = 0; i < count; ++i) content.offsets.push_back(get(8 + 4 * static_cast<std::size_t>(i)));
  return true;
}

namespace {

// The bytes of the colour codes from `from` on, before `to`: ESC "[" with bytes 0x30-0x3F, then
// 0x20-0x2F, then one of 0x40-0x7E; or "@X" and two hex digits.
std::size_t LeadingCodes(const std::string& text, std::size_t from, std::size_t to) {
  // A position at or past `to` matches nothing, so a code cut off by the end of the line is never
  // read beyond it.
  const auto in = [&](std::size_t i, int low, int high) {
    return i < to && static_cast<unsigned char>(text[i]) >= low && static_cast<unsigned char>(text[i]) <= high;
  };
  const auto hex = [&](std::size_t i) { return in(i, '0', '9') || in(i, 'A', 'F') || in(i, 'a', 'f'); };
  std::size_t at = from;
  for (;;) {
    if (at + 1 < to && text[at] == '@' && text[at + 1] == 'X' && hex(at + 2) && hex(at + 3)) {
      at += 4;
      continue;
    }
    if (!(at + 1 < to && text[at] == '\x1b' && text[at + 1] == '[')) break;
    std::size_t i = at + 2;
    while (in(i, 0x30, 0x3F)) ++i;
    while (in(i, 0x20, 0x2F)) ++i;
    // An incomplete sequence is not counted, and `at` stays on its ESC. By contrast, ESC "[31m"
    // followed by "@X0F" counts as 5 + 4 = 9 bytes.
    if (!in(i, 0x40, 0x7E)) break;
    at = i + 1;
  }
  return at - from;
}

}  // namespace

// With slices of 4 bytes, "ab.c\nd.e\n" gives {0, 5}: the first slice also consumes the line feed
// at 4, so the second begins at 5.
std::vector<std::int32_t> ModelEntryStarts(const std::string& listing, std::size_t sliceBytes) {
  constexpr std::size_t kLongestLine = 79;
  constexpr std::size_t kNameCharacters = 9;
  std::vector<std::int32_t> starts;
  std::size_t base = 0;
  while (base < listing.size()) {
    std::size_t end = std::min(base + sliceBytes, listing.size());
    if (end - base == sliceBytes) {
      // Read on: up to 79 characters up to a line feed; the line feed is consumed in either case.
      std::size_t stored = 0;
      while (end < listing.size() && stored < kLongestLine && listing[end] != '\n') {
        ++end;
        ++stored;
      }
      if (end < listing.size() && listing[end] == '\n') ++end;
    }
    std::size_t line = base;
    while (line < end) {
      std::size_t stop = line;
      while (stop < end && stop - line < kLongestLine && listing[stop] != '\n') ++stop;
      const std::size_t shown = line + LeadingCodes(listing, line, stop);
      // The dot may be at index 0 to 8 of the shown text: "ABCDEFGH.ZIP" counts, "ABCDEFGHI.ZIP"
      // does not. The offset recorded is that of the line, colour codes included.
      for (std::size_t i = shown; i < stop && i - shown < kNameCharacters && listing[i] != '\0'; ++i) {
        if (listing[i] == '.') {
          starts.push_back(static_cast<std::int32_t>(line));
          break;
        }
      }
      // A line cut after 79 characters leaves its line feed to begin the next (empty) line.
      const bool endsAtLineFeed = stop < end && listing[stop] == '\n' && stop - line < kLongestLine;
      line = endsAtLineFeed ? stop + 1 : stop;
    }
    base = end;
  }
  return starts;
}

std::size_t FoldedFind(const std::string& text, const std::string& pattern, std::size_t from, std::size_t to) {
  const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  // `to` must not exceed the text size, so npos cannot be passed to mean "to the end". Testing to
  // < from first keeps the unsigned subtraction from wrapping. Searching "a.zip b.ZIP" for "Zip"
  // from 3 to 11 gives 8.
  if (pattern.empty() || to > text.size() || to < from || to - from < pattern.size()) return std::string::npos;
  for (std::size_t i = from; i + pattern.size() <= to; ++i) {
    std::size_t j = 0;
    while (j < pattern.size() && fold(text[i + j]) == fold(pattern[j])) ++j;
    if (j == pattern.size()) return i;
  }
  return std::string::npos;
}

}  // namespace zvx_test
