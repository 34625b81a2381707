// Helpers shared by the fuzz targets: the input taken apart byte by byte, listings held in
// in-memory files, the heap limit put back, and a failed check that libFuzzer records as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/listing_stream.h"
#include "tests/test_support/heap_limit.h"

namespace fylex_fuzz {

// Prints `what` and aborts, so that libFuzzer keeps the input that led here.
[[noreturn]] void Fail(const std::string& what);

inline void Require(bool holds, const std::string& what) {
  if (!holds) Fail(what);
}

// The fuzzer's bytes, consumed from the front; past the end every read answers 0.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  // Four bytes, little-endian.
  std::int32_t Word();
  // Up to `count` bytes, fewer when the input runs out.
  std::string Bytes(std::size_t count);
  std::string Rest() { return Bytes(size - at); }
  std::size_t Remaining() const { return size - at; }

 private:
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

// An anonymous in-memory file holding `bytes`, reachable by path as /proc/self/fd/N; the
// descriptor is closed on destruction.
class MemoryFile {
 public:
  explicit MemoryFile(const std::string& bytes);
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile();

  const std::string& Path() const { return path; }

 private:
  int descriptor = -1;
  std::string path;
};

using fylex_test::HeapLimit;

// An index path whose directory does not exist: a build there runs in memory.
inline constexpr char kUnwritableIndexPath[] = "/nonexistent-fylex-fuzz-dir/listing-zvx";

}  // namespace fylex_fuzz
