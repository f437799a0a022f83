/*
 * Keeps an RGBA picture in memory, draws filled rectangles and text into it, and hands the bytes
 * to the PNG writer. Both kinds of drawing go through put(), which clips and blends into the one
 * pixel buffer, so a later call covers an earlier one.
 */
#pragma once

// A small RGBA picture with rectangles and text, written as PNG: the charts of the bot and the
// simulated player.

#include "platform/image/PngWriter.h"
#include "platform/render/TextCache.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sb::bot {

struct Rgb {
    std::uint8_t r, g, b;
};

class Canvas {
public:
    // Filling with 255 gives opaque white; put() leaves the fourth byte alone, so the picture
    // stays opaque.
    Canvas(int w, int h)
        : w_(w), h_(h), px_(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 255) {}

    void rect(int x, int y, int w, int h, Rgb c) {
        for (int yy = std::max(0, y); yy < std::min(h_, y + h); ++yy)
            for (int xx = std::max(0, x); xx < std::min(w_, x + w); ++xx)
                put(xx, yy, c, 255);
    }
    // Text with its top left at (x, y); right-aligned at x when `right`.
    void text(const TextCache& fonts, const std::string& s, int x, int y, int size, Rgb c, bool right = false,
              bool bold = false) {
        const auto bmp = fonts.rasterise(s, bold ? "DejaVuSans-Bold" : "DejaVuSans", size);
        // A 30 px wide text right-aligned at 124 starts at 94.
        if (right) x -= bmp.width;
        for (int yy = 0; yy < bmp.height; ++yy)
            for (int xx = 0; xx < bmp.width; ++xx)
                if (const auto a = bmp.alpha[static_cast<std::size_t>(yy * bmp.width + xx)]; a > 0)
                    put(x + xx, y + yy, c, a);
    }
    const std::vector<std::uint8_t>& pixels() const { return px_; }
    bool write(const std::filesystem::path& file, std::string& error) const {
        return writePng(file, w_, h_, px_, error);
    }

private:
    void put(int x, int y, Rgb c, unsigned a) {
        // text() does no clipping of its own, so glyphs that cross an edge rely on this check.
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        auto* p =
            &px_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)) *
                 4];
        // Weighs the colours by a out of 255: black at a = 128 over white gives 255 * 127 / 255 =
        // 127.
        const auto mix = [a](std::uint8_t dst, std::uint8_t src) {
            return static_cast<std::uint8_t>((src * a + dst * (255 - a)) / 255);
        };
        p[0] = mix(p[0], c.r);
        p[1] = mix(p[1], c.g);
        p[2] = mix(p[2], c.b);
    }
    int w_, h_;
    std::vector<std::uint8_t> px_;
};

} // namespace sb::bot
