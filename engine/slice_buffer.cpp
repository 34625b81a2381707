#include "engine/slice_buffer.h"

#include "engine/fatal_assertion.h"

namespace {

char sliceBuffer[kSliceBufferBytes];
std::int32_t lineStarts[kSliceBufferBytes + 1];
bool claimed = false;

// A report of its own, at the line of this definition.
constexpr CheckSite kOneSliceAtATime{"!sliceBufferClaimed", "ZV", __LINE__};

}  // namespace

SliceBufferClaim::SliceBufferClaim() {
  Check(!claimed, kOneSliceAtATime);
  claimed = true;
}

SliceBufferClaim::~SliceBufferClaim() { claimed = false; }

char* SliceBufferClaim::Text() const { return sliceBuffer; }

std::int32_t* SliceBufferClaim::LineStarts() const { return lineStarts; }
