#include "tests/fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/fatal_assertion.h"

// The engine's failed internal checks end the program with an exit status, which libFuzzer would
// not notice; in the fuzzers they abort instead, so that the input is kept as a crash.
void FatalAssertion(const char* expression, const char* source, int line) {
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, source, line);
  std::abort();
}

namespace fylex_fuzz {

void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

std::int32_t FuzzInput::Word() {
  std::uint32_t bits = 0;
  for (int shift = 0; shift < 32; shift += 8) bits |= static_cast<std::uint32_t>(Byte()) << shift;
  return static_cast<std::int32_t>(bits);
}

std::string FuzzInput::Bytes(std::size_t count) {
  const std::size_t taken = count < size - at ? count : size - at;
  std::string bytes(reinterpret_cast<const char*>(data + at), taken);
  at += taken;
  return bytes;
}

MemoryFile::MemoryFile(const std::string& bytes) {
  descriptor = ::memfd_create("fylex-fuzz", MFD_CLOEXEC);
  Require(descriptor >= 0, "memfd_create failed");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    Require(put > 0, "cannot fill the in-memory file");
    done += static_cast<std::size_t>(put);
  }
  path = "/proc/self/fd/" + std::to_string(descriptor);
}

MemoryFile::~MemoryFile() {
  if (descriptor >= 0) ::close(descriptor);
}

}  // namespace fylex_fuzz
