// PagePrefaulter: makes the pages of a growing block present on a thread of its own, ahead of the
// thread that fills them, so that filling a large block does not wait for the system to find and
// clear each page.
//
// Threads: both calls may be made from any thread, at the same time as each other; the requests are
// kept under a lock, in a queue of fixed size, and served in turn by the prefaulter's one thread,
// started by the first request. Neither call throws.
#pragma once

#include <cstddef>

// Asks for the pages of [start, start + bytes), part of the private anonymous mapping that begins at
// `mapping`, to be made present and writable soon; their contents stay as they are. Does nothing
// where the system cannot do it: where it refuses the thread, and for a request that finds the
// queue full (the pages are then made present where they are first written).
void PrefaultLater(void* mapping, void* start, std::size_t bytes) noexcept;

// Withdraws the requests within the mapping at `mapping` and waits for the one being served; call it
// before the mapping is unmapped, moved or given pages back, on the thread that does that, while
// no other thread asks for pages of the same mapping.
void ForgetPrefaults(void* mapping) noexcept;
