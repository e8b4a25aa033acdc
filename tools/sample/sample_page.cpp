#include "sample_page.hpp"

#include <algorithm>
#include <cassert>

namespace lt_sample {

namespace {

// splitmix64: tiny, fixed, and the same everywhere, unlike the standard
// library's distributions.
class Generator {
public:
    explicit Generator(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    // Uniform in lo .. hi inclusive (the tiny modulo bias does not matter here).
    int32_t between(int32_t lo, int32_t hi) { return lo + int32_t(next() % uint64_t(hi - lo + 1)); }

private:
    uint64_t state_;
};

// Which pixels ink covers, drawn stroke by stroke.
class InkLayer {
public:
    InkLayer(int32_t width, int32_t height) : width_(width), height_(height), ink_(std::size_t(width) * height) {}

    // A straight stroke of the given thickness between two points.
    void segment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t thickness) {
        const int64_t r = thickness;  // distances are compared doubled, squared
        const int64_t dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
        forBox(std::min(x0, x1) - thickness, std::min(y0, y1) - thickness, std::max(x0, x1) + thickness,
               std::max(y0, y1) + thickness, [&](int64_t x, int64_t y) {
                   // Nearest point of the segment, in units of 1 / length2.
                   int64_t t = length2 == 0 ? 0 : std::clamp((x - x0) * dx + (y - y0) * dy, int64_t(0), length2);
                   const int64_t ex = (x - x0) * std::max<int64_t>(length2, 1) - t * dx;
                   const int64_t ey = (y - y0) * std::max<int64_t>(length2, 1) - t * dy;
                   const int64_t scale = std::max<int64_t>(length2, 1);
                   // |e| / scale <= r / 2, all doubled and squared.
                   return 4 * (ex * ex + ey * ey) <= r * r * scale * scale;
               });
    }

    // A ring (a bowl of a letter) around a centre.
    void ring(int32_t cx, int32_t cy, int32_t radius, int32_t thickness) {
        const int64_t inner = std::max(0, 2 * radius - thickness), outer = 2 * radius + thickness;
        forBox(cx - radius - thickness, cy - radius - thickness, cx + radius + thickness, cy + radius + thickness,
               [&](int64_t x, int64_t y) {
                   const int64_t d2 = 4 * ((x - cx) * (x - cx) + (y - cy) * (y - cy));
                   return d2 >= inner * inner && d2 <= outer * outer;
               });
    }

    bool covered(int32_t x, int32_t y) const { return ink_[std::size_t(y) * width_ + x] != 0; }

private:
    template <class Inside>
    void forBox(int32_t left, int32_t top, int32_t right, int32_t bottom, Inside inside) {
        for (int32_t y = std::max(top, 0); y <= std::min(bottom, height_ - 1); ++y) {
            for (int32_t x = std::max(left, 0); x <= std::min(right, width_ - 1); ++x) {
                if (inside(x, y)) {
                    ink_[std::size_t(y) * width_ + x] = 1;
                }
            }
        }
    }

    int32_t width_, height_;
    std::vector<uint8_t> ink_;
};

// One glyph-like shape of two or three strokes inside a box.
void drawGlyph(InkLayer& ink, Generator& random, int32_t left, int32_t top, int32_t w, int32_t h, int32_t pen) {
    const int32_t right = left + w, bottom = top + h, middle = top + h / 2;
    const int strokes = random.between(2, 3);
    for (int i = 0; i < strokes; ++i) {
        switch (random.between(0, 5)) {
            case 0: ink.segment(left, top, left, bottom, pen); break;
            case 1: ink.segment(right, top, right, bottom, pen); break;
            case 2: ink.segment(left, middle, right, middle, pen); break;
            case 3: ink.segment(left, bottom, right, top, pen); break;
            case 4: ink.segment(left, top, right, top, pen); break;
            default: ink.ring(left + w / 2, top + h * 2 / 3, std::max(1, w / 2), pen); break;
        }
    }
}

void drawText(InkLayer& ink, Generator& random, int32_t width, int32_t height) {
    const int32_t pitch = std::max(12, height / 34);
    const int32_t glyphHeight = pitch * 11 / 20;
    const int32_t glyphWidth = std::max(3, glyphHeight * 3 / 5);
    const int32_t pen = std::max(1, glyphHeight / 8);
    const int32_t margin = std::max(2, width / 16);
    for (int32_t top = std::max(2, height / 14); top + pitch < height - std::max(2, height / 14); top += pitch) {
        // Lines end raggedly, as paragraphs do.
        const int32_t lineEnd = width - margin - random.between(0, width / 5);
        int32_t x = margin;
        while (x + glyphWidth < lineEnd) {
            const int word = random.between(2, 9);
            for (int g = 0; g < word && x + glyphWidth < lineEnd; ++g) {
                const int32_t ascender = random.between(0, 3) == 0 ? glyphHeight / 3 : 0;
                drawGlyph(ink, random, x, top - ascender, glyphWidth, glyphHeight + ascender, pen);
                x += glyphWidth + pen + random.between(1, pen + 1);
            }
            x += glyphWidth;  // the space between words
        }
    }
}

// Paper brightness at (x, y): about 215 at the top left falling to about 135
// at the bottom right, darker still under a soft round shadow.
int32_t lighting(int32_t x, int32_t y, int32_t width, int32_t height) {
    const int64_t gradient = 215 - (48 * int64_t(x)) / width - (32 * int64_t(y)) / height;
    // The radius is at least 1 so that the tiniest pages divide by no zero.
    const int64_t cx = width * 7 / 10, cy = height * 3 / 10, r = std::max(std::max(width, height) / 4, 1);
    const int64_t d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    const int64_t shadow = 55 * r * r / (r * r + d2);  // 55 at the centre, fading as 1 / (1 + d^2/r^2)
    return int32_t(gradient - shadow);
}

// The page's text: the generator's first draws, the same for the page and
// its ground truth (the page's noise takes the draws after them).
InkLayer textOf(Generator& random, int32_t width, int32_t height) {
    assert(width >= 1 && height >= 1);
    InkLayer ink(width, height);
    drawText(ink, random, width, height);
    return ink;
}

}  // namespace

std::vector<uint8_t> makeSampleInk(int32_t width, int32_t height, uint64_t seed) {
    Generator random(seed);
    const InkLayer ink = textOf(random, width, height);
    std::vector<uint8_t> covered(std::size_t(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) covered[std::size_t(y) * width + x] = ink.covered(x, y);
    }
    return covered;
}

std::vector<uint8_t> makeSamplePage(int32_t width, int32_t height, uint64_t seed) {
    Generator random(seed);
    const InkLayer ink = textOf(random, width, height);

    std::vector<uint8_t> page(std::size_t(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t paper = lighting(x, y, width, height);
            // Ink absorbs about 70 % of the light that reaches it.
            const int32_t clean = ink.covered(x, y) ? paper * 3 / 10 : paper;
            // Noise: the sum of four uniform draws, roughly bell-shaped, -14 .. 14.
            const uint64_t bits = random.next();
            const int32_t noise = int32_t(bits & 7) + int32_t(bits >> 3 & 7) + int32_t(bits >> 6 & 7) +
                                  int32_t(bits >> 9 & 7) - 14;
            page[std::size_t(y) * width + x] = uint8_t(std::clamp(clean + noise, 0, 255));
        }
    }
    return page;
}

}  // namespace lt_sample
