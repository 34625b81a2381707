// Whether a file looks like a text listing, asked before any of it is indexed.
#pragma once

#include <cstddef>
#include <string>

// The bytes at the start of a file that are looked at.
inline constexpr std::size_t kTextCheckBytes = 64 * 1024;

// True when the first kTextCheckBytes bytes of the file at `path` hold a zero byte, as programs,
// archives and documents do and text does not; false for text, an empty file, or a file that cannot
// be read or is no regular file (its opening says why); never waits on a named pipe.
bool StartsLikeBinary(const std::string& path);
