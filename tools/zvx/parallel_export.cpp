#include "tools/zvx/parallel_export.h"

#include <algorithm>
#include <memory>
#include <new>

#include "engine/ordered_work.h"
#include "tools/zvx/listing_reader.h"
#include "tools/zvx/standard_output.h"

namespace {

// Runs encoded but not yet handed over, per thread.
constexpr int kRunsAheadPerThread = 2;
// Entries one run holds at most: each record adds its numbers and names to the text it quotes.
constexpr std::int32_t kRunEntries = 1024;
// Room each run's records get before the threads start: records hardly outgrow the text they quote.
constexpr std::size_t kRecordBytes = 2 * static_cast<std::size_t>(ParallelExport::kRunBytes);

// A run of entries and its records.
struct Run {
  std::int32_t firstEntry = 0;
  std::int32_t endEntry = 0;
  std::string records;
  std::int32_t unreadableEntry = -1;  // the entry that could not be read, which ends the run and the export
  std::string unreadableReason;       // why it could not be read (ListingReader::LastError)
  bool outOfMemory = false;
};

// A worker's reader, writer and the text its writer gathers into.
struct Encoder {
  Encoder(int descriptor, const std::string& listing, RecordFormat format, CharacterSet set, bool withCodes)
      : out(std::make_unique<StandardOutput>(gathered)), records(*out, reader, listing, format, set, withCodes) {
    gathered.reserve(kRecordBytes);
    (void)reader.Borrow(descriptor);
  }
  std::string gathered;
  std::unique_ptr<StandardOutput> out;
  ListingReader reader;
  RecordWriter records;
};

class ExportJob final : public OrderedJob {
 public:
  ExportJob(const ListingIndex& listingIndex, int descriptor, const std::string& listing, RecordFormat format,
            CharacterSet set, bool withCodes, int workers, std::size_t slots, ExportReceiver& exportReceiver,
            std::int32_t& handedOver)
      : index(listingIndex), runs(slots), receiver(exportReceiver), delivered(handedOver) {
    for (Run& run : runs) run.records.reserve(kRecordBytes);
    encoders.reserve(static_cast<std::size_t>(workers));
    for (int worker = 0; worker < workers; ++worker) {
      encoders.push_back(std::make_unique<Encoder>(descriptor, listing, format, set, withCodes));
    }
  }

  bool Describe(std::int64_t, std::size_t slot) override {
    if (next >= index.GetCount()) return false;
    Run& run = runs[slot];
    run.firstEntry = next;
    run.endEntry = RunEnd(next);
    next = run.endEntry;
    return true;
  }

  void Perform(std::size_t slot, int worker) override {
    Run& run = runs[slot];
    Encoder& encoder = *encoders[static_cast<std::size_t>(worker)];
    run.unreadableEntry = -1;
    run.outOfMemory = false;
    try {
      for (std::int32_t entry = run.firstEntry; entry < run.endEntry; ++entry) {
        if (!encoder.records.WriteEntry(SpanOf(index, entry))) {
          run.unreadableEntry = entry;
          run.unreadableReason = encoder.reader.LastError();
          break;
        }
      }
      (void)encoder.out->Flush();
    } catch (const std::bad_alloc&) {
      // Records that outgrew their room and found no more: the export ends before this run.
      run.outOfMemory = true;
    }
    // The run takes the gathered text, and the encoder the run's old room for its next one.
    run.records.swap(encoder.gathered);
    encoder.gathered.clear();
  }

  bool Deliver(std::size_t slot) override {
    const Run& run = runs[slot];
    if (run.outOfMemory) {
      outOfMemory = true;
      return false;
    }
    delivered = run.unreadableEntry >= 0 ? run.unreadableEntry : run.endEntry;
    if (!receiver.Receive(run.records, delivered)) {
      stopped = true;
      return false;
    }
    unreadableEntry = run.unreadableEntry;
    unreadableReason = run.unreadableReason;
    return unreadableEntry < 0;
  }

  bool Stopped() const { return stopped; }
  bool OutOfMemory() const { return outOfMemory; }
  std::int32_t UnreadableEntry() const { return unreadableEntry; }
  const std::string& UnreadableReason() const { return unreadableReason; }

 private:
  // The entry after the last of the run that starts with `entry`: the run ends before the first
  // entry that starts kRunBytes or more after it, or kRunEntries entries after it (and holds at least
  // one), so that its records stay within a few times its text whatever the entries' length.
  std::int32_t RunEnd(std::int32_t entry) const {
    const std::int32_t* offsets = index.Offsets();
    const std::int32_t last = std::min(index.GetCount(), entry + kRunEntries);
    const std::int64_t limit = std::int64_t{offsets[entry]} + ParallelExport::kRunBytes;
    return static_cast<std::int32_t>(
        std::lower_bound(offsets + entry + 1, offsets + last, limit,
                         [](std::int32_t offset, std::int64_t bound) { return offset < bound; }) -
        offsets);
  }

  const ListingIndex& index;
  std::vector<Run> runs;
  std::vector<std::unique_ptr<Encoder>> encoders;
  ExportReceiver& receiver;
  std::int32_t& delivered;  // the first entry not handed over yet
  std::int32_t next = 0;    // the first entry of the next run to describe
  std::int32_t unreadableEntry = -1;
  std::string unreadableReason;
  bool stopped = false;
  bool outOfMemory = false;
};

}  // namespace

ParallelExport::ParallelExport(const ListingIndex& listingIndex, int listingDescriptor, const std::string& listingPath,
                               RecordFormat recordFormat, CharacterSet characterSet, bool keepCodes, int threadCount)
    : index(listingIndex),
      descriptor(listingDescriptor),
      listing(listingPath),
      format(recordFormat),
      set(characterSet),
      withCodes(keepCodes),
      threads(std::max(threadCount, 1)) {}

std::int32_t ParallelExport::PercentDone() const {
  const std::int32_t done = nextEntry < index.GetCount() ? index[nextEntry] : index.GetListingLength();
  return PercentOfListing(done, index.GetListingLength());
}

ExportOutcome ParallelExport::Run(ExportReceiver& receiver) {
  nextEntry = 0;
  unreadableEntry = -1;
  threadsUsed = 0;
  // As many helpers as there are runs, at most `threads`; fewer where their buffers are refused.
  const std::int64_t runsAtLeast = (std::int64_t{index.GetListingLength()} + kRunBytes - 1) / kRunBytes;
  const int asked = static_cast<int>(std::clamp<std::int64_t>(runsAtLeast, 0, threads));
  for (int helpers = asked; helpers >= 0; --helpers) {
    std::unique_ptr<ExportJob> job;
    std::unique_ptr<OrderedWork> work;
    const std::size_t slots = static_cast<std::size_t>(helpers == 0 ? 1 : kRunsAheadPerThread * helpers);
    try {
      job = std::make_unique<ExportJob>(index, descriptor, listing, format, set, withCodes, helpers + 1, slots, receiver, nextEntry);
      work = std::make_unique<OrderedWork>(*job, slots, helpers);
    } catch (const std::bad_alloc&) {
      continue;
    }
    threadsUsed = std::max(work->Start(), 1);
    (void)work->Run();
    unreadableEntry = job->UnreadableEntry();
    unreadableReason = job->UnreadableReason();
    if (job->Stopped()) return ExportOutcome::Stopped;
    if (job->OutOfMemory()) return ExportOutcome::OutOfMemory;
    return unreadableEntry >= 0 ? ExportOutcome::Unreadable : ExportOutcome::Done;
  }
  return ExportOutcome::OutOfMemory;
}
