// Byte strings that once crashed a decoder when handed to it directly:
// each must now be refused with ImageError.
#include <gtest/gtest.h>

#include "codecs.hpp"

namespace {

const lt_io::DecodeLimits limits{};

TEST(DecoderInputs, EmptyJpegBufferIsRefused) {
    // libjpeg raised its error for the empty buffer before a jump target was set.
    EXPECT_THROW(lt_io::decodeJpeg({}, limits), lt_io::ImageError);
}

TEST(DecoderInputs, NetpbmShorterThanItsMagicIsRefused) {
    // The kind byte was read at index 1 whatever the file's length.
    EXPECT_THROW(lt_io::decodeNetpbm({}, limits), lt_io::ImageError);
    EXPECT_THROW(lt_io::decodeNetpbm({'P'}, limits), lt_io::ImageError);
    EXPECT_THROW(lt_io::decodeNetpbm({'Q', '5', ' ', '1', ' ', '1', ' ', '9', ' ', 0}, limits), lt_io::ImageError);
}

}  // namespace
