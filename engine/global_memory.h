// The global heap that the engine's arrays and its index path copy are taken from: fixed blocks that
// may exceed 64 KB and can be resized in place where the system allows. Blocks of a megabyte or more
// live in mappings of their own, reserved ahead of their size and backed by large pages, whose next
// few megabytes are made present on another thread while the block fills.
//
// Threads: every call may be made from any thread, at the same time as calls on other threads, as
// long as each block is used by one thread at a time: GlobalReAlloc, GlobalWillWrite and GlobalFree
// of the same block must not overlap (a block's bookkeeping is its own, and is not locked).
// SetLargestGlobalBlock may be called from any thread at any time; the calls that begin after it
// see the new limit. No call throws: a refusal is a null answer.
#pragma once

#include <cstddef>

// Answers a new zero-filled block of `bytes` bytes, or null when the heap refuses it.
void* GlobalAlloc(std::size_t bytes) noexcept;

// Resizes `block` to `bytes` bytes, keeping its contents up to the smaller size; answers the block's
// new address, or null when refused, in which case `block` stays valid and unchanged.
void* GlobalReAlloc(void* block, std::size_t bytes) noexcept;

// Says that bytes [from, to) of `block` are about to be written. In a block that has a mapping of its
// own their pages are made present on another thread meanwhile; otherwise nothing happens.
void GlobalWillWrite(void* block, std::size_t from, std::size_t to) noexcept;

// Frees a block from GlobalAlloc or GlobalReAlloc; null is ignored.
void GlobalFree(void* block) noexcept;

// The largest block the heap grants from now on (default: no limit). Lets tests see refusals.
void SetLargestGlobalBlock(std::size_t bytes) noexcept;
