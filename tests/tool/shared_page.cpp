#include "shared_page.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

namespace lt_tool_test {

namespace {

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path << " (the shared pages belong beside the source tree)";
    std::vector<uint8_t> bytes;
    if (!f) return bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

// Netpbm binary header "Pn W H [M]" and the offset of the first sample.
std::vector<long> netpbmHeader(const std::vector<uint8_t>& bytes, int fields, std::size_t& offset) {
    std::vector<long> values;
    std::size_t i = 2;
    while (int(values.size()) < fields && i < bytes.size()) {
        while (i < bytes.size() && std::isspace(bytes[i])) ++i;
        long v = 0;
        while (i < bytes.size() && std::isdigit(bytes[i])) v = v * 10 + (bytes[i++] - '0');
        values.push_back(v);
    }
    offset = i + 1;
    return values;
}

}  // namespace

std::string sharedScanPath() { return std::string(LOCALTHRESH_SHARED_PAGES) + "/2JohnC1V3.ppm"; }
std::string sharedTruthPath() { return std::string(LOCALTHRESH_SHARED_PAGES) + "/2JohnC1V3-GroundTruth.pbm"; }

TruthedPage sharedPage() {
    TruthedPage page;
    const std::vector<uint8_t> ppm = fileBytes(sharedScanPath());
    const std::vector<uint8_t> pbm = fileBytes(sharedTruthPath());
    std::size_t at = 0, truthAt = 0;
    const std::vector<long> h = netpbmHeader(ppm, 3, at);
    const std::vector<long> t = netpbmHeader(pbm, 2, truthAt);
    if (ppm.size() < 2 || pbm.size() < 2 || h.size() != 3 || t.size() != 2 || ppm[1] != '6' || pbm[1] != '4' || h[2] != 255 || h[0] != t[0] ||
        h[1] != t[1]) {
        ADD_FAILURE() << "unexpected shared page files";
        return page;
    }
    page.width = int32_t(h[0]);
    page.height = int32_t(h[1]);
    page.truth = {page.width, page.height, {}};
    const std::size_t rowBytes = (std::size_t(page.width) + 7) / 8;
    for (int32_t y = 0; y < page.height; ++y) {
        for (int32_t x = 0; x < page.width; ++x) {
            const uint8_t* rgb = &ppm.at(at + 3 * (std::size_t(y) * std::size_t(page.width) + std::size_t(x)));
            page.grey.push_back(uint8_t((11 * rgb[0] + 16 * rgb[1] + 5 * rgb[2]) / 32));
            page.truth.ink.push_back(pbm.at(truthAt + std::size_t(y) * rowBytes + std::size_t(x) / 8) >> (7 - x % 8) & 1);
        }
    }
    return page;
}

}  // namespace lt_tool_test
