// PagePrefaulter: makes the pages of a growing block present on a thread of its own, ahead of the
// thread that fills them, so that filling a large block does not wait for the system to find and
// clear each page.
#pragma once

#include <cstddef>

// Asks for the pages of [start, start + bytes), part of the private anonymous mapping that begins at
// `mapping`, to be made present and writable soon; their contents stay as they are. Does nothing
// where the system cannot do it.
void PrefaultLater(void* mapping, void* start, std::size_t bytes);

// Withdraws the requests within the mapping at `mapping` and waits for the one being served; call it
// before the mapping is unmapped, moved or given pages back.
void ForgetPrefaults(void* mapping);
