// JPEG through libjpeg(-turbo), read only. As with libpng, errors arrive by
// longjmp, so the calls that can fail run in frames without destructors.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>

#include "codecs.hpp"
#include "conversions.hpp"

namespace lt_io {

namespace {

struct JpegErrors {
    jpeg_error_mgr manager;  // first, so that the library's pointer is ours
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX + 32];
};

[[noreturn]] void onJpegError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    char text[JMSG_LENGTH_MAX];
    errors->manager.format_message(info, text);
    std::snprintf(errors->message, sizeof errors->message, "corrupt JPEG data: %s", text);
    std::longjmp(errors->jump, 1);
}

// Warnings are ignored except the one for data that ends too early: libjpeg
// would fill the rest of the picture with grey and call it a success.
void onJpegMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        onJpegError(info);
    }
}

bool readHeader(jpeg_decompress_struct* info, JpegErrors* errors) {
    if (setjmp(errors->jump)) {
        return false;
    }
    jpeg_read_header(info, TRUE);
    return true;
}

// Decodes to 8-bit grey or RGB samples, row by row, into out.
bool readRows(jpeg_decompress_struct* info, JpegErrors* errors, uint8_t* out, std::size_t rowBytes) {
    if (setjmp(errors->jump)) {
        return false;
    }
    jpeg_start_decompress(info);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = out + std::size_t(info->output_scanline) * rowBytes;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}

struct JpegGuard {
    jpeg_decompress_struct* info;
    ~JpegGuard() { jpeg_destroy_decompress(info); }
};

}  // namespace

std::vector<GreyImage> decodeJpeg(const std::vector<uint8_t>& file, const DecodeLimits& limits) {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onJpegError;
    errors.manager.emit_message = onJpegMessage;
    jpeg_create_decompress(&info);
    JpegGuard guard{&info};
    // jpeg_mem_src reports an empty buffer through error_exit, and no
    // setjmp is armed yet to catch it.
    if (file.empty()) {
        throw ImageError("truncated JPEG data");
    }
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    if (!readHeader(&info, &errors)) {
        throw ImageError(errors.message);
    }
    checkDimensions(info.image_width, info.image_height, limits);
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    if (info.num_components == 4) {
        throw ImageError("CMYK JPEG is not supported");
    }
    // Colour is decoded to RGB and then reduced with the same luma rule as
    // every other format, rather than taking the file's Y channel.
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    const int channels = grey ? 1 : 3;
    const std::size_t rowBytes = std::size_t(info.image_width) * channels;
    std::vector<uint8_t> decoded(rowBytes * info.image_height);
    if (!readRows(&info, &errors, decoded.data(), rowBytes)) {
        throw ImageError(errors.message);
    }
    GreyImage page{int32_t(info.image_width), int32_t(info.image_height), {}};
    if (grey) {
        page.pixels = std::move(decoded);
    } else {
        page.pixels.resize(decoded.size() / 3);
        for (std::size_t i = 0; i < page.pixels.size(); ++i) {
            page.pixels[i] = lumaOf(decoded[3 * i], decoded[3 * i + 1], decoded[3 * i + 2]);
        }
    }
    std::vector<GreyImage> pages;
    pages.push_back(std::move(page));
    return pages;
}

}  // namespace lt_io
