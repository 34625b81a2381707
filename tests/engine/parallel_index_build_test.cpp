// The index-build slices run ahead on several threads: what a run hands over, and where it stops,
// when the receiver ends it or the listing is cut while the threads read it.
#include "engine/parallel_index_build.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/slice_buffer.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/reference_model.h"

namespace {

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

// The model's entries after each slice, by where the slice ended.
std::map<std::int64_t, Offsets> ModelBySliceEnd(const std::string& listing, bool largeSlices) {
  std::map<std::int64_t, Offsets> byEnd;
  std::istringstream stream(listing, std::ios::in | std::ios::binary);
  reference_model::ReferenceIndex model;
  while (model.state != reference_model::kDone) {
    model.BuildSlice(stream, largeSlices);
    stream.clear();
    byEnd[static_cast<std::int64_t>(stream.tellg())] = model.offsets;
  }
  return byEnd;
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
    const std::map<std::int64_t, Offsets> model = ModelBySliceEnd(listing, largeSlices);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (largeSlices ? ", large slices" : ", small slices"));
      WriteBytes(path, listing);
      const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(descriptor, 0);
      CuttingReceiver receiver(path, c.cutTo, c.stop);
      const std::int32_t reached = RunSlicesAhead(descriptor, length, 0, length, largeSlices ? kLargeSliceBytes : kSmallSliceBytes,
                                                  3, receiver);
      ::close(descriptor);
      ASSERT_FALSE(receiver.ends.empty());
      EXPECT_EQ(reached, receiver.ends.back()) << "it answers where the last batch received ended";
      const auto atEnd = model.find(reached);
      ASSERT_NE(atEnd, model.end()) << "a slice of the model ends at " << reached;
      EXPECT_EQ(receiver.received, atEnd->second);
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

}  // namespace
