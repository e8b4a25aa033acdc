// Reading a file's bytes where they stand, for the readers that look into
// headers and boxes without a decoder.
#pragma once

#include <sys/types.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace lt_io {

// Reads count bytes at position into out; false when the seek or the read
// fails or the file ends first.
inline bool readAt(std::FILE* in, uint64_t position, uint8_t* out, std::size_t count) {
    return fseeko(in, off_t(position), SEEK_SET) == 0 && std::fread(out, 1, count, in) == count;
}

// The unsigned number stored most significant byte first in p[0 .. bytes).
inline uint64_t bigEndian(const uint8_t* p, int bytes) {
    assert(bytes >= 1 && bytes <= 8);
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

}  // namespace lt_io
