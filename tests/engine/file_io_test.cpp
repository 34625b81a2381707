// Opening only regular files without waiting on a named pipe, and reads and writes carried to the end.
#include "engine/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/engine/engine_test_support.h"

namespace {

using fylex_test::ReadBytes;
using fylex_test::TempDir;
using fylex_test::WriteBytes;

// These tests run the descriptor helpers on real files in a temporary directory, and on descriptor
// -1 for failures. OpenRegularFile gives either a descriptor, which the test must close, or -1
// with the reason in an OpenFailure. Reads and writes then go through that descriptor, and an
// error variable tells a failure from a plain end of file.
TEST(OpenRegularFileTest, AnythingButARegularFileIsRefusedWithItsReason) {
  TempDir dir;
  const std::string fifo = dir.File("pipe");
  // Opening a pipe without a writer for blocking reads would wait, so a mistake here shows as a
  // hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A refusal after a successful open has opened true and error 0; only the missing file carries
  // an errno value.
  const struct {
    const char* name;
    std::string path;
    bool opened;
    int error;
    bool directory;
  } cases[] = {
      {"missing file", dir.File("missing"), false, ENOENT, false},
      {"directory", dir.Path(), true, 0, true},
      {"named pipe nobody writes", fifo, true, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object for each case keeps the mode of an earlier one out; for the missing file it
    // must show neither kind.
    OpenFailure failure;
    EXPECT_EQ(OpenRegularFile(c.path, O_RDONLY, &failure), -1);
    EXPECT_EQ(failure.opened, c.opened);
    EXPECT_EQ(failure.error, c.error);
    EXPECT_EQ(S_ISDIR(failure.mode), c.directory);
    EXPECT_EQ(S_ISFIFO(failure.mode), c.opened && !c.directory);
  }
}

TEST(OpenRegularFileTest, RegularFileIsOpenedForBlockingReads) {
  TempDir dir;
  WriteBytes(dir.File("listing"), "A.TXT one\nB.TXT two\n");
  const int descriptor = OpenRegularFile(dir.File("listing"), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  EXPECT_EQ(::fcntl(descriptor, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);
  ::close(descriptor);
}

TEST(ReadFullyTest, ReadsAtAnOffsetOrFromTheFilePositionUpToTheEnd) {
  TempDir dir;
  WriteBytes(dir.File("listing"), "0123456789");
  const int descriptor = OpenRegularFile(dir.File("listing"), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  char bytes[16] = {};
  EXPECT_EQ(ReadFully(descriptor, bytes, 4, 6), 4u);
  EXPECT_EQ(std::string(bytes, 4), "6789");
  EXPECT_EQ(ReadFully(descriptor, bytes, 3), 3u) << "a positioned read leaves the file position";
  EXPECT_EQ(std::string(bytes, 3), "012");
  int error = 0;
  // Three of the ten bytes are consumed, so asking for 16 gives the remaining 7 and leaves error
  // at 0.
  EXPECT_EQ(ReadFully(descriptor, bytes, sizeof bytes, kFilePosition, &error), 7u) << "short only at the end";
  EXPECT_EQ(std::string(bytes, 7), "3456789");
  EXPECT_EQ(error, 0);
  ::close(descriptor);
}

TEST(ReadFullyTest, FailedReadSaysWhy) {
  char bytes[4];
  int error = 0;
  // The count 0 would also fit an end of file; only the error tells them apart.
  EXPECT_EQ(ReadFully(-1, bytes, sizeof bytes, kFilePosition, &error), 0u);
  EXPECT_EQ(error, EBADF);
  // Cleared so that the EBADF checked next must come from the write.
  error = 0;
  EXPECT_FALSE(WriteFully(-1, bytes, sizeof bytes, &error));
  EXPECT_EQ(error, EBADF);
}

TEST(WriteFullyTest, WritesEveryByte) {
  TempDir dir;
  const int descriptor = OpenRegularFile(dir.File("index"), O_WRONLY | O_CREAT | O_NOFOLLOW);
  ASSERT_GE(descriptor, 0);
  const std::string bytes(100000, 'x');
  EXPECT_TRUE(WriteFully(descriptor, bytes.data(), bytes.size()));
  ::close(descriptor);
  EXPECT_EQ(ReadBytes(dir.File("index")), bytes);
}

}  // namespace
