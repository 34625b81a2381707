/*
 * Reads and writes the binary index as an eight-byte header followed by packed offsets, and
 * replaces an index in one step. A new index goes from CreateBeside through WriteOffsetsAt in any
 * order of ranges, then WriteContents for the header and final size, then PutInPlace, which syncs,
 * names and renames it. Reading goes from OpenForReading to ReadHeader to ReadOffsets, each
 * continuing where the last one left the file position. The calls share one descriptor, and the
 * writing calls refuse to work unless it was opened for writing. A background sync uses the same
 * descriptor, so it is joined before the descriptor is closed.
 */
#include "engine/index_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <random>

#include "engine/file_io.h"
#include "engine/ordered_work.h"

#ifndef O_NOFOLLOW
#error "creating index files safely needs O_NOFOLLOW"
#endif

namespace {

// Attempts at a fresh name before giving up: another file of the same name is met only by chance.
constexpr int kNameAttempts = 64;

// Offsets encoded or decoded in one buffer on their way between the file and memory.
constexpr std::int32_t kOffsetsPerChunk = 16384;

std::int32_t DecodeLittleEndian(const unsigned char* bytes) {
  // Each byte is widened to unsigned 32 bits before its shift, because a top byte of 128 or more
  // shifted as an int would reach the sign bit. The bytes 10 27 00 00 in hex give 0x2710, which is
  // 10000.
  const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                              (static_cast<std::uint32_t>(bytes[2]) << 16) |
                              (static_cast<std::uint32_t>(bytes[3]) << 24);
  return static_cast<std::int32_t>(value);
}

void EncodeLittleEndian(std::int32_t value, unsigned char* bytes) {
  const auto bits = static_cast<std::uint32_t>(value);
  bytes[0] = static_cast<unsigned char>(bits);
  bytes[1] = static_cast<unsigned char>(bits >> 8);
  bytes[2] = static_cast<unsigned char>(bits >> 16);
  bytes[3] = static_cast<unsigned char>(bits >> 24);
}

// The folder part of `path` with its final "/", or "" for a path without one.
std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A name in the folder of `path` that no file is likely to have: a dot, the file name of `path`, a
// dot and random letters (hidden, so that a folder listing or a shell pattern passes it by).
std::string FreshNameBeside(const std::string& path) {
  // The modulus below uses the array's size less one, which keeps the terminating null out of the
  // names. The generator is static, so each further attempt in the same process draws new letters
  // instead of repeating the name that just collided.
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::minstd_rand random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  const std::string folder = FolderOf(path);
  std::string name = folder + "." + path.substr(folder.size()) + ".";
  for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

}  // namespace

bool IndexFile::OpenForReading(const std::string& path) { return OpenWith(path, O_RDONLY); }

bool IndexFile::CreateBeside(const std::string& path) {
  Close();
  struct stat existing;
  // lstat looks at the link itself, so a link that points to a folder passes: the later rename
  // replaces the link and not the folder. A path that cannot be examined also passes here and is
  // left to the open below.
  if (::lstat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    NoteError(EISDIR);
    return false;
  }
  int fd = -1;
#ifdef O_TMPFILE
  const std::string folder = FolderOf(path);
  // O_TMPFILE is given without O_EXCL, since O_EXCL would forbid linking the file to a name later,
  // as NameBeside must. The file has to be made in the target's own folder because rename cannot
  // cross file systems.
  fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  // Where the file system or the system cannot make unnamed files, a named one is made instead.
  const bool unnamedRefused = fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
  if (fd < 0 && !unnamedRefused) {
    NoteError(errno);
    return false;
  }
#endif
  // Skipped when the unnamed file was opened. O_EXCL makes the open fail on a name already taken,
  // even by a dangling link, and only that failure is worth another name; any other error would
  // meet the next name too.
  for (int attempt = 0; fd < 0 && attempt < kNameAttempts; ++attempt) {
    const std::string name = FreshNameBeside(path);
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temporaryName = name;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    NoteError(errno);
    return false;
  }
  // An empty temporaryName at this point means the file is unnamed, which is how PutInPlace knows
  // that it must call NameBeside first.
  descriptor = fd;
  writable = true;
  created = true;
  return true;
}

bool IndexFile::NameBeside(const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = FreshNameBeside(path);
    // The first form needs a privilege on Linux that ordinary processes often lack; the second
    // reaches the same open file through its /proc link, which AT_SYMLINK_FOLLOW resolves. A link
    // cannot replace an existing file, so the file gets a fresh name here and PutInPlace renames
    // that over the target.
    if (::linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
        ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporaryName = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  NoteError(errno);
  return false;
}

bool IndexFile::PutInPlace(const std::string& path) {
  // The background sync is joined first, so that its error is known before anything is renamed and
  // no thread still uses the descriptor.
  const int earlierError = FinishSync();
  if (descriptor < 0 || !created) return false;
  // The bytes must be on the disk before the rename; otherwise a power loss could leave the path
  // naming an incomplete index. EINVAL means that the file does not support syncing, which is not
  // counted as a failure.
  bool placed = ::fdatasync(descriptor) == 0 || errno == EINVAL;
  if (!placed) NoteError(errno);
  // A sync in the background that failed has taken the error the last one would have reported.
  if (placed && earlierError != 0) {
    NoteError(earlierError);
    placed = false;
  }
  placed = placed && (!temporaryName.empty() || NameBeside(path));
  if (placed && ::rename(temporaryName.c_str(), path.c_str()) != 0) {
    NoteError(errno);
    placed = false;
  }
  // Close unlinks whatever name is still held, so the name is dropped only once the rename has
  // succeeded. On failure it stays, and Close removes the file.
  if (placed) temporaryName.clear();
  Close();
  return placed;
}

bool IndexFile::OpenWith(const std::string& path, int flags) {
  Close();
  OpenFailure failure;
  const int fd = OpenRegularFile(path, flags, &failure);
  // The error number is kept only when the open itself failed. A file that opened but was not a
  // regular one leaves 0, so a caller can tell a lack of descriptors from a wrong kind of file.
  openError = fd < 0 && !failure.opened ? failure.error : 0;
  if (fd < 0) {
    if (failure.opened) {
      lastError = "not a regular file";
    } else if (failure.error == ELOOP) {
      lastError = "it is a symbolic link, and index files are never written through one";
    } else {
      NoteError(failure.error);
    }
    return false;
  }
  descriptor = fd;
  writable = (flags & O_ACCMODE) != O_RDONLY;
  return true;
}

std::int64_t IndexFile::Size() const { return FileLength(descriptor); }

std::size_t IndexFile::Read(void* buffer, std::size_t bytes) {
  if (descriptor < 0) return 0;
  int error = 0;
  const std::size_t done = ReadFully(descriptor, buffer, bytes, kFilePosition, &error);
  if (error != 0) NoteError(error);
  return done;
}

bool IndexFile::ReadHeader(std::int32_t& listingLength, std::int32_t& entries) {
  unsigned char header[kIndexHeaderBytes];
  // A file shorter than the header leaves both results unchanged. On success the position is at
  // byte 8, so ReadOffsets can follow without a seek.
  if (!SeekTo(0) || Read(header, sizeof header) != sizeof header) return false;
  listingLength = DecodeLittleEndian(header);
  entries = DecodeLittleEndian(header + kIndexOffsetBytes);
  return true;
}

std::int32_t IndexFile::ReadOffsets(std::int32_t* offsets, std::int32_t count) {
  if (count <= 0) return 0;
  const std::size_t got = Read(offsets, static_cast<std::size_t>(kIndexOffsetBytes) * static_cast<std::size_t>(count));
  // A trailing part of an offset is not counted: 10 bytes read give 2 whole offsets, though the
  // file position has moved past all 10.
  const auto whole = static_cast<std::int32_t>(got / kIndexOffsetBytes);
  // Decoded in place: each offset's bytes are read before its slot is written.
  if constexpr (std::endian::native != std::endian::little) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(offsets);
    for (std::int32_t i = 0; i < whole; ++i) {
      offsets[i] = DecodeLittleEndian(bytes + kIndexOffsetBytes * static_cast<std::size_t>(i));
    }
  }
  return whole;
}

bool IndexFile::WriteOffsetsAt(const std::int32_t* offsets, std::int32_t count, std::int32_t first) {
  // Offset number 3 begins at byte 8 + 4 * 3 = 20. The place depends on nothing but the index, so
  // ranges may be written in any order.
  const std::int64_t at = IndexFileBytes(first);
  if constexpr (std::endian::native == std::endian::little) {
    return WriteAt(offsets, static_cast<std::size_t>(kIndexOffsetBytes) * static_cast<std::size_t>(count), at);
  } else {
    std::array<unsigned char, kIndexOffsetBytes * kOffsetsPerChunk> encoded;
    for (std::int32_t done = 0; done < count;) {
      const std::int32_t chunk = std::min(kOffsetsPerChunk, count - done);
      for (std::int32_t i = 0; i < chunk; ++i) {
        EncodeLittleEndian(offsets[done + i], &encoded[kIndexOffsetBytes * static_cast<std::size_t>(i)]);
      }
      // The encoded chunk goes to the place of its first offset: after 16384 offsets are done, the
      // next chunk starts 65536 bytes past the start of the range.
      if (!WriteAt(encoded.data(), kIndexOffsetBytes * static_cast<std::size_t>(chunk),
                   at + kIndexOffsetBytes * std::int64_t{done})) {
        return false;
      }
      done += chunk;
    }
    return true;
  }
}

bool IndexFile::WriteContents(std::int32_t listingLength, std::int32_t entries) {
  std::array<unsigned char, kIndexHeaderBytes> header;
  EncodeLittleEndian(listingLength, &header[0]);
  EncodeLittleEndian(entries, &header[kIndexOffsetBytes]);
  // Offsets removed after they were written leave more behind them in the file.
  return WriteAt(header.data(), header.size(), 0) && Truncate(IndexFileBytes(entries));
}

bool FileHoldsContents(const std::string& path, std::int32_t listingLength, const std::int32_t* offsets,
                       std::int32_t entries) {
  IndexFile existing;
  // The size is compared first, which settles most differences without reading and also rejects a
  // file with extra bytes at its end. With no entries the size must be 8, and the header alone
  // decides.
  if (!existing.OpenForReading(path) || existing.Size() != IndexFileBytes(entries)) return false;
  std::int32_t recordedLength = 0;
  std::int32_t recordedEntries = 0;
  if (!existing.ReadHeader(recordedLength, recordedEntries) || recordedLength != listingLength ||
      recordedEntries != entries) {
    return false;
  }
  std::array<std::int32_t, kOffsetsPerChunk> chunk;
  for (std::int32_t done = 0; done < entries;) {
    const std::int32_t wanted = std::min(kOffsetsPerChunk, entries - done);
    if (existing.ReadOffsets(chunk.data(), wanted) != wanted ||
        !std::equal(chunk.begin(), chunk.begin() + wanted, offsets + done)) {
      return false;
    }
    done += wanted;
  }
  return true;
}

bool IndexFile::Write(const void* buffer, std::size_t bytes) {
  if (descriptor < 0 || !writable) return false;
  int error = 0;
  if (WriteFully(descriptor, buffer, bytes, &error)) return true;
  NoteError(error);
  return false;
}

bool IndexFile::WriteAt(const void* buffer, std::size_t bytes, std::int64_t offset) {
  if (descriptor < 0 || !writable) return false;
  int error = 0;
  if (WriteFullyAt(descriptor, buffer, bytes, offset, &error)) return true;
  NoteError(error);
  return false;
}

void IndexFile::StartWriteBack(std::int64_t offset, std::int64_t bytes) {
#ifdef __linux__
  // Failures are ignored because this is only a head start: PutInPlace still syncs the whole file.
  // A length of 0 means everything from the offset to the end of the file.
  if (descriptor >= 0 && writable) {
    (void)::sync_file_range(descriptor, static_cast<off_t>(offset), static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE);
  }
#else
  (void)offset;
  (void)bytes;
#endif
}

void IndexFile::SyncInBackground() {
  // The acquire pairs with the release at the end of Sync, so once the flag reads false the
  // earlier thread has finished its work and the join below hardly waits.
  if (descriptor < 0 || !writable || syncRunning.load(std::memory_order_acquire)) return;
  // The sync before has ended; what it met stays for FinishSync.
  if (syncerStarted) (void)pthread_join(syncer, nullptr);
  syncerStarted = false;
  // The flag is raised before the thread starts. Raised afterwards, it could overwrite the false
  // of a thread that had already finished, and later calls would then do nothing.
  syncRunning.store(true, std::memory_order_relaxed);
  syncedDescriptor = descriptor;
  syncerStarted = StartHelperThread(syncer, &IndexFile::Sync, this);
  // Without a thread, PutInPlace syncs everything itself.
  if (!syncerStarted) syncRunning.store(false, std::memory_order_relaxed);
}

void* IndexFile::Sync(void* file) {
  auto* self = static_cast<IndexFile*>(file);
  if (::fdatasync(self->syncedDescriptor) != 0 && errno != EINVAL) {
    // The exchange succeeds only while no error is stored, so the first failure is kept when
    // several syncs fail before FinishSync collects it.
    int none = 0;
    (void)self->syncError.compare_exchange_strong(none, errno);
  }
  self->syncRunning.store(false, std::memory_order_release);
  return nullptr;
}

int IndexFile::FinishSync() {
  if (syncerStarted) (void)pthread_join(syncer, nullptr);
  syncerStarted = false;
  // Taking the error also clears it, so a failure is reported once and does not carry over to the
  // next file opened with this object.
  return syncError.exchange(0);
}

bool IndexFile::Truncate(std::int64_t bytes) {
  if (descriptor < 0 || !writable) return false;
  if (::ftruncate(descriptor, static_cast<off_t>(bytes)) == 0) return true;
  NoteError(errno);
  return false;
}

bool IndexFile::Reserve(std::int64_t bytes) {
  if (descriptor < 0 || !writable) return false;
#ifdef __linux__
  const std::int64_t before = Size();
  // Mode 0 also lengthens a shorter file to the reserved size, so Size no longer tells how much
  // was written. WriteContents cuts the surplus off.
  if (::fallocate(descriptor, 0, 0, static_cast<off_t>(bytes)) == 0) return true;
  if (errno == EOPNOTSUPP || errno == ENOSYS) return true;
  NoteError(errno);
  // A reservation refused part way may have grown the file; what it held before stays untouched.
  if (before >= 0 && Size() != before) (void)::ftruncate(descriptor, static_cast<off_t>(before));
  return false;
#else
  (void)bytes;
  return true;
#endif
}

bool IndexFile::SeekTo(std::int64_t offset) {
  if (descriptor < 0) return false;
  return ::lseek(descriptor, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

void IndexFile::Close() {
  (void)FinishSync();
  // The sync must have ended by now, as a closed descriptor number can be given to another file at
  // once. The error texts are left alone, so LastError still explains a failure after the file is
  // closed.
  if (descriptor >= 0) ::close(descriptor);
  if (!temporaryName.empty()) ::unlink(temporaryName.c_str());
  temporaryName.clear();
  descriptor = -1;
  writable = false;
  created = false;
}

void IndexFile::NoteError(int error) { lastError = std::strerror(error); }

bool PathExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool NamesTheSameFile(const std::string& indexPath, const std::string& listingPath) {
  if (indexPath == listingPath) return true;
  struct stat index;
  struct stat listing;
  // Inode numbers are unique only within one device, so both must match. When either path cannot
  // be examined the answer is false.
  return ::stat(indexPath.c_str(), &index) == 0 && ::stat(listingPath.c_str(), &listing) == 0 &&
         index.st_dev == listing.st_dev && index.st_ino == listing.st_ino;
}
