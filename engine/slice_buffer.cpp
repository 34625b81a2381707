#include "engine/slice_buffer.h"

#include <atomic>

#include "engine/fatal_assertion.h"

namespace {

char sliceBuffer[kSliceBufferBytes];
std::int32_t lineStarts[kSliceBufferBytes + 1];
// Exchanged, so that of two claims made at once, even on two threads, exactly one finds it free.
std::atomic<bool> claimed{false};

// A report of its own, at the line of this definition.
constexpr CheckSite kOneSliceAtATime{"!sliceBufferClaimed", "ZV", __LINE__};

}  // namespace

SliceBufferClaim::SliceBufferClaim() {
  Check(!claimed.exchange(true, std::memory_order_acquire), kOneSliceAtATime);
}

SliceBufferClaim::~SliceBufferClaim() { claimed.store(false, std::memory_order_release); }

char* SliceBufferClaim::Text() const { return sliceBuffer; }

std::int32_t* SliceBufferClaim::LineStarts() const { return lineStarts; }
