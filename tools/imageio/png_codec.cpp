// PNG through libpng. libpng reports errors by longjmp, so each call that
// can fail runs in a frame that holds no object with a destructor; all state
// that must survive a jump lives in a context created before setjmp.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "codecs.hpp"
#include "conversions.hpp"

namespace lt_io {

namespace {

struct PngContext {
    char message[200] = "corrupt PNG data";
};

[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof context->message, "corrupt PNG data: %s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

struct MemoryInput {
    const std::vector<uint8_t>* bytes;
    std::size_t pos;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (in->bytes->size() - in->pos < count) {
        png_error(png, "the file is truncated");
    }
    std::memcpy(out, in->bytes->data() + in->pos, count);
    in->pos += count;
}

// The decoded layout after the expansions requested in readHeader.
struct PngLayout {
    png_uint_32 width = 0, height = 0;
    int channels = 0;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
    int bitDepth = 0;  // 8 or 16
};

// Reads the header, refuses it by limit before any pixel is decoded, and
// asks libpng to expand palettes, low bit depths and tRNS to 8-bit samples
// with an alpha channel. Returns false on a libpng error.
bool readHeader(png_structp png, png_infop info, PngLayout* layout, const DecodeLimits& limits,
                char* limitMessage, std::size_t messageSize) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_info(png, info);
    layout->width = png_get_image_width(png, info);
    layout->height = png_get_image_height(png, info);
    try {
        checkDimensions(layout->width, layout->height, limits);
    } catch (const ImageError& e) {
        std::snprintf(limitMessage, messageSize, "%s", e.what());
        return false;
    }
    png_set_expand(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    layout->channels = png_get_channels(png, info);
    layout->bitDepth = png_get_bit_depth(png, info);
    return true;
}

bool readRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

struct PngReadGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReadGuard() { png_destroy_read_struct(&png, &info, nullptr); }
};

}  // namespace

std::vector<GreyImage> decodePng(const std::vector<uint8_t>& file, const DecodeLimits& limits) {
    PngContext context;
    PngReadGuard guard;
    guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, onPngError, onPngWarning);
    guard.info = guard.png ? png_create_info_struct(guard.png) : nullptr;
    if (!guard.info) {
        throw ImageError("out of memory");
    }
    MemoryInput input{&file, 0};
    png_set_read_fn(guard.png, &input, readFromMemory);
    // The default of 1,000,000 per side is lifted: the pixel limit decides.
    png_set_user_limits(guard.png, 0x7fffffffu, 0x7fffffffu);

    PngLayout layout;
    char limitMessage[200] = "";
    if (!readHeader(guard.png, guard.info, &layout, limits, limitMessage, sizeof limitMessage)) {
        throw ImageError(limitMessage[0] ? limitMessage : context.message);
    }
    const std::size_t sampleBytes = layout.bitDepth == 16 ? 2 : 1;
    const std::size_t rowBytes = std::size_t(layout.width) * layout.channels * sampleBytes;
    std::vector<uint8_t> decoded(rowBytes * layout.height);
    std::vector<png_bytep> rows(layout.height);
    for (png_uint_32 y = 0; y < layout.height; ++y) {
        rows[y] = decoded.data() + y * rowBytes;
    }
    if (!readRows(guard.png, guard.info, rows.data())) {
        throw ImageError(context.message);
    }

    GreyImage page{int32_t(layout.width), int32_t(layout.height),
                   std::vector<uint8_t>(std::size_t(layout.width) * layout.height)};
    const uint8_t* p = decoded.data();
    auto next = [&]() -> uint8_t {  // PNG stores 16-bit samples big-endian
        const uint8_t v = sampleBytes == 2 ? scaleTo8(uint32_t(p[0]) << 8 | p[1], 65535) : p[0];
        p += sampleBytes;
        return v;
    };
    const bool colour = layout.channels >= 3;
    const bool alpha = layout.channels == 2 || layout.channels == 4;
    for (uint8_t& out : page.pixels) {
        uint8_t grey = next();
        if (colour) {
            const uint8_t g = next();
            const uint8_t b = next();
            grey = lumaOf(grey, g, b);
        }
        out = alpha ? onWhite(grey, next()) : grey;
    }
    std::vector<GreyImage> pages;
    pages.push_back(std::move(page));
    return pages;
}

namespace {

bool writePng(png_structp png, png_infop info, std::FILE* file, const GreyImage& page,
              png_bytepp rows, bool bilevel) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(page.width), png_uint_32(page.height), bilevel ? 1 : 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

struct PngWriteGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteGuard() { png_destroy_write_struct(&png, &info); }
};

}  // namespace

void encodePng(std::FILE* file, const GreyImage& page, bool bilevel) {
    // 1-bit rows are packed here (most significant bit first, 1 = white),
    // 8-bit rows are handed over as they are.
    std::vector<uint8_t> packed;
    std::vector<png_bytep> rows(std::size_t(page.height));
    const std::size_t packedRow = (std::size_t(page.width) + 7) / 8;
    if (bilevel) {
        packed.assign(packedRow * std::size_t(page.height), 0);
    }
    for (int32_t y = 0; y < page.height; ++y) {
        if (!bilevel) {
            rows[std::size_t(y)] = const_cast<png_bytep>(page.pixels.data() + std::size_t(y) * page.width);
            continue;
        }
        uint8_t* row = packed.data() + std::size_t(y) * packedRow;
        for (int32_t x = 0; x < page.width; ++x) {
            if (page.at(x, y) != 0) {
                row[std::size_t(x) / 8] |= uint8_t(0x80u >> (x % 8));
            }
        }
        rows[std::size_t(y)] = row;
    }
    PngContext context;
    PngWriteGuard guard;
    guard.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, onPngError, onPngWarning);
    guard.info = guard.png ? png_create_info_struct(guard.png) : nullptr;
    if (!guard.info) {
        throw ImageError("out of memory");
    }
    if (!writePng(guard.png, guard.info, file, page, rows.data(), bilevel)) {
        throw ImageError(std::string("cannot write PNG: ") + context.message);
    }
}

}  // namespace lt_io
