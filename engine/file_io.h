// File calls the engine and zvx share: opening a regular file without ever waiting on a named pipe,
// and reads and writes that carry on through signals and short transfers.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

// Why OpenRegularFile gave no descriptor.
struct OpenFailure {
  bool opened = false;  // the path was opened, but is no regular file or could not be examined
  int error = 0;        // errno of the open or of the examination; 0 when the file is no regular file
  mode_t mode = 0;      // the file's type when it is no regular file
};

// Opens `path` with `flags` (and `O_CLOEXEC`) for blocking reads or writes, and only when it is a
// regular file: the open itself does not block, so a named pipe put in its place is refused without
// waiting. Answers the descriptor, owned by the caller, or -1 with `failure` (when given) saying why.
int OpenRegularFile(const std::string& path, int flags, OpenFailure* failure = nullptr);

// Which bytes of an open file are in the page cache, asked without reading any: mincore over a
// read-only mapping of the file that is never touched. Owns the mapping, not the descriptor, and
// releases it on destruction. Where the file cannot be mapped it cannot tell, and every byte counts
// as in memory, so that a caller putting those first simply reads them all. Not copyable.
class PageCacheView {
 public:
  PageCacheView(int descriptor, std::int64_t length);
  PageCacheView(const PageCacheView&) = delete;
  PageCacheView& operator=(const PageCacheView&) = delete;
  ~PageCacheView();

  // True when the file is mapped and its pages can be asked about.
  bool Tells() const { return mapping != nullptr; }
  // True when every page that holds part of the bytes [offset, offset + bytes) of the file is in
  // memory, or when it cannot tell.
  bool Holds(std::int64_t offset, std::int64_t bytes) const;

  // For tests: what every view answers from now on, whatever the system holds.
  enum class Answer { System, AllHeld, NoneHeld };
  static void SetAnswerForTests(Answer answer);

 private:
  void* mapping = nullptr;
  std::size_t mappedBytes = 0;
};

// Asks the system to start reading bytes [offset, offset + bytes) of the file into the page cache,
// and returns without waiting for them.
void StartReading(int descriptor, std::int64_t offset, std::int64_t bytes);

// The length of the file open at `descriptor` as it is now, or -1 when it cannot be examined.
std::int64_t FileLength(int descriptor);

// Why OpenRegularFile refused `failure`'s file, in words: the system's reason ("Too many open
// files"), or what kind of file it is when it is no regular file ("it is a directory").
std::string OpenFailureReason(const OpenFailure& failure);

// True when a read of `asked` bytes at file offset `position` gave `got`, fewer than a file of
// `length` bytes holds there: the file was cut, or the read failed, before its recorded end.
inline bool ReadCameShort(std::int64_t got, std::int64_t asked, std::int64_t position, std::int64_t length) {
  return got < std::clamp<std::int64_t>(length - position, 0, asked);
}

// Where ReadFully reads when no position is given: from the descriptor's own position on.
inline constexpr std::int64_t kFilePosition = -1;

// Reads `bytes` bytes into `target` from file offset `position` (kFilePosition: at and past the
// descriptor's position), retrying interrupted and short reads. Answers the bytes read: fewer only at
// the end of the file or on an error, whose errno is then stored in `error` (when given).
std::size_t ReadFully(int descriptor, void* target, std::size_t bytes, std::int64_t position = kFilePosition,
                      int* error = nullptr);

// Writes the `bytes` bytes of `source` at the descriptor's position, retrying interrupted and short
// writes; false on an error, whose errno is then stored in `error` (when given).
[[nodiscard]] bool WriteFully(int descriptor, const void* source, std::size_t bytes, int* error = nullptr);

// Writes the `bytes` bytes of `source` at file offset `position`, leaving the descriptor's position
// as it was; retries and fails as WriteFully does.
[[nodiscard]] bool WriteFullyAt(int descriptor, const void* source, std::size_t bytes, std::int64_t position,
                                int* error = nullptr);
