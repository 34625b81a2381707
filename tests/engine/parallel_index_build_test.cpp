// The index-build slices run ahead on several threads: what a run hands over, and where it stops,
// when the receiver ends it or the listing is cut while the threads read it.
#include "engine/parallel_index_build.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/listing_index.h"
#include "engine/listing_stream.h"
#include "engine/slice_buffer.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/reference_model.h"
#include "tests/test_support/work_threads.h"

namespace {

using fylex_test::Elements;
using fylex_test::HeapLimit;
using fylex_test::TempDir;
using fylex_test::WriteBytes;
using Offsets = std::vector<std::int32_t>;

// A listing of about three megabytes, many times what one thread reads at a time, with a long line
// now and then.
std::string ManyEntries() {
  std::string listing;
  for (int n = 0; listing.size() < (std::size_t{3} << 20); ++n) {
    listing += "F" + std::to_string(n) + ".ZIP  " + std::string(static_cast<std::size_t>(n % 60), 'd') + "\r\n";
    if (n % 5000 == 0) listing += std::string(static_cast<std::size_t>(100 + n % 40000), 'x') + "\n";
  }
  return listing;
}

// The model's entries after the slice that ended at `end`; false when no slice ended there.
bool EntriesAt(const reference_model::SlicedBuild& model, std::int64_t end, Offsets& entries) {
  const auto found = model.countAt.find(end);
  if (found == model.countAt.end()) return false;
  entries.assign(model.offsets.begin(), model.offsets.begin() + static_cast<std::ptrdiff_t>(found->second));
  return true;
}

// The model built over `listing` slice by slice, as far as it goes.
reference_model::SlicedBuild ModelBySliceEnd(const std::string& listing, bool largeSlices) {
  return reference_model::BuildSliceBySlice(listing, largeSlices, listing.size() + 4);
}

// Keeps what it receives; after the first batch it cuts the listing file, or ends the run.
class CuttingReceiver final : public EntryStartReceiver {
 public:
  CuttingReceiver(const std::string& listingPath, std::int64_t cutLength, bool stopAfterOne)
      : path(listingPath), cutTo(cutLength), stop(stopAfterOne) {}

  bool Receive(const std::int32_t* starts, std::int32_t count, std::int32_t end) override {
    received.insert(received.end(), starts, starts + count);
    ends.push_back(end);
    if (ends.size() == 1 && cutTo >= 0) std::filesystem::resize_file(path, static_cast<std::uintmax_t>(cutTo));
    return !(stop && ends.size() == 1);
  }

  const std::string path;
  const std::int64_t cutTo;
  const bool stop;
  Offsets received;
  std::vector<std::int32_t> ends;
};

TEST(RunSlicesAheadTest, HandsOverTheModelsEntriesUpToWhereItStops) {
  TempDir dir;
  const std::string path = dir.File("listing");
  const std::string listing = ManyEntries();
  const auto length = static_cast<std::int32_t>(listing.size());
  struct Case {
    const char* name;
    std::int64_t cutTo;  // where the listing is cut after the first batch arrives, or -1
    bool stop;           // the receiver ends the run after the first batch
  };
  const Case cases[] = {
      {"to the end", -1, false},
      {"the receiver ends it", -1, true},
      {"cut in the middle while the threads read", length / 2, false},
      {"cut to nothing while the threads read", 0, false},
  };
  for (const bool largeSlices : {true, false}) {
    const reference_model::SlicedBuild model = ModelBySliceEnd(listing, largeSlices);
    // One thread has fewer batches in hand than the listing holds: each result is reused.
    for (const int threads : {1, 3}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (largeSlices ? ", large slices, " : ", small slices, ") +
                     "helper threads: " + std::to_string(threads));
        WriteBytes(path, listing);
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        CuttingReceiver receiver(path, c.cutTo, c.stop);
        const std::int32_t reached = RunSlicesAhead(descriptor, length, 0, length,
                                                    largeSlices ? kLargeSliceBytes : kSmallSliceBytes, threads, receiver);
        ::close(descriptor);
        ASSERT_FALSE(receiver.ends.empty());
        EXPECT_EQ(reached, receiver.ends.back()) << "it answers where the last batch received ended";
        Offsets expected;
        ASSERT_TRUE(EntriesAt(model, reached, expected)) << "a slice of the model ends at " << reached;
        EXPECT_EQ(receiver.received, expected);
        if (c.stop) {
          EXPECT_EQ(receiver.ends.size(), 1u);
        }
        if (c.cutTo < 0 && !c.stop) {
          EXPECT_GT(reached, length - kSliceBufferBytes - kPieceLength - 1) << "only the last slices are left";
        }
        if (c.cutTo >= 0) {
          EXPECT_LT(reached, length) << "the bytes that are gone were not handed over";
        }
      }
    }
  }
}

// One BuildSlices call over the whole listing tells how far it has got as it goes: on the calling
// thread, every time with more entries, and at last with all of them, the model's.
TEST(BuildSlicesTest, ProgressIsToldOnTheCallingThreadAsTheEntriesArrive) {
  TempDir dir;
  const std::string path = dir.File("listing");
  const std::string listing = ManyEntries();
  WriteBytes(path, listing);
  for (const bool largeSlices : {true, false}) {
    SCOPED_TRACE(largeSlices ? "large slices" : "small slices");
    ListingStream stream(path);
    ListingIndex index;
    ASSERT_EQ(index.OpenToRebuild(dir.File("listing.zvx"), &stream, path), Pending);
    std::vector<std::int32_t> told;
    bool elsewhere = false;
    const std::thread::id caller = std::this_thread::get_id();
    index.BuildSlices(largeSlices ? kLargeSlices : kSmallSlices, 3, std::int64_t{1} << 40, 0, [&] {
      elsewhere = elsewhere || std::this_thread::get_id() != caller;
      told.push_back(index.GetCount());
    });
    EXPECT_EQ(index.GetState(), Done);
    EXPECT_FALSE(elsewhere) << "told only on the thread that called";
    ASSERT_GT(told.size(), 4u) << "told several times along the way";
    for (std::size_t i = 1; i < told.size(); ++i) EXPECT_LE(told[i - 1], told[i]) << "call " << i;
    EXPECT_LT(told.front(), told.back());
    EXPECT_EQ(told.back(), index.GetCount());
    EXPECT_EQ(Elements(index), ModelBySliceEnd(listing, largeSlices).offsets);
  }
}

// A call that meets an entry it has no room for ends there, instead of reading the rest of the
// listing slice by slice for entries it cannot keep either.
TEST(BuildSlicesTest, ACallEndsAtTheFirstEntryThatCannotBeKept) {
  TempDir dir;
  const std::string path = dir.File("listing");
  std::string listing;
  for (int n = 0; n < 300000; ++n) listing += "A.B\n";
  WriteBytes(path, listing);
  for (const SliceSchedule largeSlices : {kLargeSlices, kSmallSlices}) {
    SCOPED_TRACE(largeSlices ? "large slices" : "small slices");
    ListingStream stream(path);
    ListingIndex index;
    ASSERT_EQ(index.Open(fylex_test::UnwritableIndexPath(), &stream, path), Pending);
    const std::int32_t room = index.GetCapacity();
    {
      const HeapLimit limit(index.GetBlockBytes());
      index.BuildSlices(largeSlices, 3, std::int64_t{1} << 40, 0);
    }
    EXPECT_TRUE(index.IsIncomplete());
    EXPECT_EQ(index.GetCount(), room);
    EXPECT_NE(index.GetState(), Done);
    stream.clear();
    EXPECT_LT(stream.tellg(), static_cast<std::streamoff>(listing.size()) / 2) << "the rest is left unread";
    for (std::int32_t n = 0; n < room; ++n) ASSERT_EQ(index[n], 4 * n);
  }
}

// Builds the whole listing at `path` with BuildSlices on `threads` threads, every length counted as
// long enough for them; `beforeThreads` runs once the listing is open, before the threads read.
Offsets BuildOnThreads(const std::string& path, const std::string& indexPath, bool largeSlices, int threads,
                       const std::function<void()>& beforeThreads = nullptr) {
  ListingStream stream(path);
  ListingIndex index;
  EXPECT_EQ(index.OpenToRebuild(indexPath, &stream, path), Pending);
  if (beforeThreads) beforeThreads();
  while (!IsFinished(index.GetState())) index.BuildSlices(largeSlices ? kLargeSlices : kSmallSlices, threads, std::int64_t{1} << 40, 0);
  EXPECT_EQ(index.GetState(), Done);
  return Elements(index);
}

// A helper thread refused at its start, whichever it is, leaves the others (or the calling thread
// alone) to build the very same index.
TEST(BuildSlicesTest, AThreadRefusedAtAnyStartGivesTheModelsEntries) {
  TempDir dir;
  const std::string path = dir.File("listing");
  const std::string listing = ManyEntries();
  WriteBytes(path, listing);
  constexpr int kThreads = 3;
  for (const bool largeSlices : {true, false}) {
    const Offsets expected = ModelBySliceEnd(listing, largeSlices).offsets;
    for (int refused = 0; refused <= kThreads; ++refused) {
      SCOPED_TRACE(testing::Message() << (largeSlices ? "large" : "small") << " slices, helper starts refused from "
                                      << refused);
      const fylex_test::RefusedHelperStarts refusal(refused);
      EXPECT_EQ(BuildOnThreads(path, dir.File("listing.zvx"), largeSlices, kThreads), expected);
    }
  }
}

// Entries closer together than a batch keeps room for (one per four bytes): the slices whose starts
// find no room are scanned again on the receiving thread, and the index is still the model's.
TEST(BuildSlicesTest, EntriesDenserThanABatchHasRoomForGiveTheModelsEntries) {
  TempDir dir;
  const std::string path = dir.File("listing");
  std::string listing;
  for (int n = 0; n < 600000; ++n) listing += n % 1000 == 0 ? std::string(300, 'x') + "\n" : "A.B\n";
  WriteBytes(path, listing);
  for (const bool largeSlices : {true, false}) {
    for (const int threads : {2, 8}) {
      SCOPED_TRACE(testing::Message() << (largeSlices ? "large" : "small") << " slices, " << threads << " threads");
      EXPECT_EQ(BuildOnThreads(path, dir.File("listing.zvx"), largeSlices, threads),
                ModelBySliceEnd(listing, largeSlices).offsets);
    }
  }
}

// The threads read the file the stream opened: another of the same length renamed over the path
// before they start changes nothing of the index.
TEST(BuildSlicesTest, AFileRenamedOverTheListingBeforeTheThreadsReadChangesNothing) {
  TempDir dir;
  const std::string path = dir.File("listing");
  const std::string listing = ManyEntries();
  std::string other = listing;
  for (std::size_t at = 0; at + 1 < other.size(); at += 7) other[at] = other[at] == '.' ? '_' : '.';
  ASSERT_EQ(other.size(), listing.size());
  ASSERT_NE(ModelBySliceEnd(other, true).offsets, ModelBySliceEnd(listing, true).offsets);
  for (const bool largeSlices : {true, false}) {
    SCOPED_TRACE(largeSlices ? "large slices" : "small slices");
    WriteBytes(path, listing);
    WriteBytes(dir.File("other"), other);
    const Offsets built = BuildOnThreads(path, dir.File("listing.zvx"), largeSlices, 3, [&] {
      std::filesystem::rename(dir.File("other"), path);
    });
    EXPECT_EQ(built, ModelBySliceEnd(listing, largeSlices).offsets);
  }
}

// The build in steps, as the viewer runs it between pumps: at 1, 2, 3 and 8 threads, whether each
// step waits for the threads or not, the model's entries and the index file BuildSlice writes.
TEST(BuildStepTest, StepsGiveTheSlicesEntriesAndIndexFileWhateverTheyWait) {
  TempDir dir;
  const std::string path = dir.File("listing");
  const std::string listing = ManyEntries();
  WriteBytes(path, listing);
  const std::string sliced = dir.File("sliced-zvx");
  {
    ListingStream stream(path);
    ListingIndex index;
    ASSERT_EQ(index.OpenToRebuild(sliced, &stream, path), Pending);
    while (!IsFinished(index.GetState())) index.BuildSlice(kLargeSlices);
    ASSERT_TRUE(index.Save());
  }
  const Offsets expected = ModelBySliceEnd(listing, true).offsets;
  for (const int threads : {1, 2, 3, 8}) {
    for (const auto wait : {std::chrono::nanoseconds::zero(), std::chrono::nanoseconds(std::chrono::milliseconds(8))}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, waiting " << wait.count() << " ns a step");
      const std::string stepped = dir.File("stepped-zvx");
      ListingStream stream(path);
      ListingIndex index;
      ASSERT_EQ(index.OpenToRebuild(stepped, &stream, path), Pending);
      int steps = 0;
      while (!IsFinished(index.GetState())) {
        index.BuildStep(kLargeSlices, threads, wait, 0);
        ++steps;
      }
      EXPECT_EQ(Elements(index), expected);
      EXPECT_TRUE(index.Save());
      index.Close();
      EXPECT_EQ(fylex_test::ReadBytes(stepped), fylex_test::ReadBytes(sliced));
      EXPECT_GT(steps, 1);
      EXPECT_EQ(fylex_test::WorkThreadsLeftAfterJoin(), 0) << "none are left once the build is done";
    }
  }
}

// Stopping the threads in the middle of a build ends them at once; the steps after run on alone
// and still give the model's entries.
TEST(BuildStepTest, ThreadsStoppedInTheMiddleEndAndTheBuildGoesOnAlone) {
  TempDir dir;
  const std::string path = dir.File("listing");
  // Longer than the batches four threads keep in hand (8 MB): with nothing taken from them after
  // the first step, they are all still at work when they are stopped.
  std::string listing;
  while (listing.size() < (std::size_t{12} << 20)) listing += ManyEntries();
  WriteBytes(path, listing);
  ListingStream stream(path);
  ListingIndex index;
  ASSERT_EQ(index.OpenToRebuild(dir.File("listing-zvx"), &stream, path), Pending);
  index.BuildStep(kLargeSlices, 4, std::chrono::nanoseconds::zero(), 0);
  ASSERT_FALSE(IsFinished(index.GetState()));
  EXPECT_EQ(fylex_test::WorkThreadsRunning(), 4);
  index.BuildStep(kLargeSlices, 4, std::chrono::nanoseconds::zero(), 0);
  index.StopThreads();
  EXPECT_EQ(fylex_test::WorkThreadsLeftAfterJoin(), 0);
  while (!IsFinished(index.GetState())) index.BuildSlice(kLargeSlices);
  EXPECT_EQ(Elements(index), ModelBySliceEnd(listing, true).offsets);
}

}  // namespace
