// IndexFile: the binary file that holds a listing's index, opened for reading, or made anew beside
// the index path and put in its place once complete.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// The index file's layout: the listing's length and the number of entries, then each entry's
// offset in the listing, every number 32 bits little-endian.
inline constexpr std::int64_t kIndexHeaderBytes = 8;
inline constexpr std::int64_t kIndexOffsetBytes = 4;

// Size of an index file that holds `entries` offsets.
constexpr std::int64_t IndexFileBytes(std::int64_t entries) { return kIndexHeaderBytes + kIndexOffsetBytes * entries; }

// Owns one open file descriptor at most, and a new file made by CreateBeside until it is put in
// place; Close (at the latest on destruction) closes the descriptor and removes such a file. Not
// copyable. A sync started by SyncInBackground runs on a thread the file owns, which PutInPlace and
// Close wait for before they touch the descriptor.
class IndexFile {
 public:
  IndexFile() = default;
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;
  ~IndexFile() { Close(); }

  // Opens an existing regular file for binary reading at offset 0; anything else (a directory, a
  // FIFO, a device) is refused without waiting.
  [[nodiscard]] bool OpenForReading(const std::string& path);

  // Creates a new, empty file for binary writing in the folder of `path`, where PutInPlace later
  // makes it the file at `path`. Whatever `path` names meanwhile (a file, a link, nothing) is not
  // opened, followed or changed; a folder there is refused, as it could never be replaced. Where the
  // system allows, the new file has no name until then, so that a process killed before PutInPlace
  // leaves nothing behind.
  [[nodiscard]] bool CreateBeside(const std::string& path);

  // Makes the file from CreateBeside, with everything written to it, the file at `path` in one step:
  // its bytes reach the disk first, then it replaces whatever `path` named (a file or a link; the
  // file a link pointed to is untouched). Closes it either way; on failure it is removed and `path`
  // keeps what it named before.
  [[nodiscard]] bool PutInPlace(const std::string& path);

  bool IsOpen() const { return descriptor >= 0; }
  bool IsWritable() const { return IsOpen() && writable; }

  // Size of the open file in bytes, or -1.
  std::int64_t Size() const;

  // Reads up to `bytes` bytes; answers how many were read (fewer only at the end or on an error).
  std::size_t Read(void* buffer, std::size_t bytes);

  // Reads the header at the file's start: the listing length and the entry count it records.
  [[nodiscard]] bool ReadHeader(std::int32_t& listingLength, std::int32_t& entries);
  // Reads up to `count` offsets from the current position into `offsets`, decoded; answers how many
  // whole ones were read (fewer only at the end or on an error).
  std::int32_t ReadOffsets(std::int32_t* offsets, std::int32_t count);
  // Moves to the first offset, right after the header.
  [[nodiscard]] bool SeekToOffsets() { return SeekTo(kIndexHeaderBytes); }

  // Writes the `count` offsets, encoded, at their places as offsets `first` to `first + count - 1`;
  // the file position stays where it was.
  [[nodiscard]] bool WriteOffsetsAt(const std::int32_t* offsets, std::int32_t count, std::int32_t first);
  // Completes a file whose `entries` offsets have been written with WriteOffsetsAt: writes the header
  // and cuts the file to its size, dropping whatever lies after the last offset.
  [[nodiscard]] bool WriteContents(std::int32_t listingLength, std::int32_t entries);

  [[nodiscard]] bool Write(const void* buffer, std::size_t bytes);
  // Writes `bytes` bytes at file offset `offset`; the file position stays where it was.
  [[nodiscard]] bool WriteAt(const void* buffer, std::size_t bytes, std::int64_t offset);

  // Starts putting the written bytes `offset` to `offset + bytes` on the disk without waiting for
  // them, so that PutInPlace has less left to wait for; does nothing where the system cannot.
  void StartWriteBack(std::int64_t offset, std::int64_t bytes);

  // Starts putting everything written so far on the disk, its write cache included, on a thread of
  // its own, and returns at once; does nothing while the sync it started before is still running.
  // PutInPlace then has only what was written since to wait for; a failure of the sync makes
  // PutInPlace fail, as a failure of its own would.
  void SyncInBackground();

  // Makes the file exactly `bytes` bytes long, cutting what lies beyond.
  [[nodiscard]] bool Truncate(std::int64_t bytes);

  // Makes sure the disk holds room for the first `bytes` bytes of the file, without changing what
  // it holds; false (contents and size as they were) when it has not, as on a full disk. Where the
  // file system cannot reserve room ahead, answers true and leaves it to the writes.
  [[nodiscard]] bool Reserve(std::int64_t bytes);

  [[nodiscard]] bool SeekTo(std::int64_t offset);

  // Closes the file; one made by CreateBeside and not put in place is removed.
  void Close();

  // The reason the last failed open, read or write failed, as the system words it.
  const std::string& LastError() const { return lastError; }
  // Sets the reason a caller refused to write, in the same words as LastError.
  void SetLastError(const std::string& reason) { lastError = reason; }
  // The system's error number of the last open that failed (as "Too many open files" is EMFILE);
  // 0 after one that succeeded or found something other than a regular file.
  int OpenErrorNumber() const { return openError; }

 private:
  // Opens `path` with `flags` (never waiting on a FIFO) and keeps it only when it is a regular file.
  bool OpenWith(const std::string& path, int flags);
  // Gives the unnamed file from CreateBeside a name of its own in the folder of `path`.
  bool NameBeside(const std::string& path);
  // Keeps the system's wording of `error` as the last error.
  void NoteError(int error);
  // Waits for the sync SyncInBackground started, if any; answers the error it met, or 0.
  int FinishSync();

  int descriptor = -1;
  bool writable = false;
  bool created = false;       // made by CreateBeside and not yet put in place
  std::string temporaryName;  // the name of that file, when it has one
  std::string lastError;
  int openError = 0;
  static void* Sync(void* file);
  pthread_t syncer{};                   // the sync SyncInBackground started, until FinishSync
  bool syncerStarted = false;
  int syncedDescriptor = -1;            // the descriptor that sync works on
  std::atomic<bool> syncRunning{false};
  std::atomic<int> syncError{0};        // what a sync in the background met, until FinishSync
};

// True when the file at `path` holds exactly the index file of `listingLength` and the `entries`
// offsets: what WriteOffsetsAt and WriteContents would write.
bool FileHoldsContents(const std::string& path, std::int32_t listingLength, const std::int32_t* offsets,
                       std::int32_t entries);

// True when a file or directory exists at `path` (a dangling link counts as none).
bool PathExists(const std::string& path);

// True when `indexPath` names the listing at `listingPath` itself: the same path, or the same file
// (device and inode, links followed), as a listing named "*.zvx" would be its own index file.
bool NamesTheSameFile(const std::string& indexPath, const std::string& listingPath);
