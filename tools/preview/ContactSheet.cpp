/*
 * Shrinks RGBA pictures to fixed-size tiles and draws them, grouped in blocks with a text label
 * under each, onto one PNG. add() does the scaling at once and keeps just the small tile in
 * levels_, so the source pixels are needed only during the call. write() counts the tiles per
 * level, has plan() turn the counts into block positions, then paints blocks, tiles and labels on
 * a software surface and hands the pixels to writePng(). At least one add() must have succeeded
 * before write().
 */
#include "ContactSheet.h"

#include "platform/image/PngWriter.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace sb::preview {

namespace {

// The fonts the game's own labels use.
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kFontSize = 13;

constexpr SDL_Color kBackground{30, 31, 36, 255};
constexpr SDL_Color kBlock{48, 50, 58, 255};
constexpr SDL_Color kLabel{232, 232, 236, 255};

// Surfaces made over existing pixels lose only their header here; SDL leaves the pixel memory to
// its owner.
struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// RGBA32 means the bytes R, G, B, A in memory order on any machine, the layout add() takes. Null
// when SDL fails, so callers check.
Surface rgbaSurface(int width, int height) {
    return Surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
}

// SDL_ttf counts its users; the renderer holds its own.
class Fonts {
public:
    Fonts() : ok_(TTF_Init() == 0) {}
    // The font goes first, since it must not outlive the library; TTF_Quit() only balances an init
    // that succeeded.
    ~Fonts() {
        if (font_) TTF_CloseFont(font_);
        if (ok_) TTF_Quit();
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    TTF_Font* open(std::string& error) {
        if (!ok_) {
            error = std::string("cannot start SDL_ttf: ") + TTF_GetError();
            return nullptr;
        }
        font_ = TTF_OpenFont(kFont, kFontSize);
        if (!font_) error = std::string("cannot open ") + kFont + ": " + TTF_GetError();
        return font_;
    }

private:
    bool ok_;
    TTF_Font* font_ = nullptr;
};

void fill(SDL_Surface* s, const ContactSheet::Box& b, SDL_Color c) {
    const SDL_Rect r{b.x, b.y, b.width, b.height};
    SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
}

} // namespace

ContactSheet::Layout ContactSheet::plan(const std::vector<int>& stagesPerLevel) {
    Layout l;
    const int levels = static_cast<int>(stagesPerLevel.size());
    if (levels == 0) return l;
    // At least one tile, so levels with no stages still give a block of positive width.
    const int widest = std::max(1, *std::max_element(stagesPerLevel.begin(), stagesPerLevel.end()));
    l.blockWidth = 2 * kBlockPadding + widest * kTileWidth + (widest - 1) * kTileGap;
    const int blockHeight = 2 * kBlockPadding + kTileHeight + kLabelHeight;
    // With c columns the sheet is about c * blockWidth wide and levels / c * blockHeight high;
    // setting these equal gives this root. Example: 30 levels of at most 3 stages have blocks of
    // 433 x 276, the root is 4.37, so 4 columns and 8 rows make 1792 x 2316.
    const double square = std::sqrt(static_cast<double>(levels) * blockHeight / l.blockWidth);
    // A very wide block can round to 0: one level of 10 stages gives 0.44, and the clamp keeps the
    // division below valid.
    l.columns = std::clamp(static_cast<int>(std::lround(square)), 1, levels);
    const int rows = (levels + l.columns - 1) / l.columns;
    l.width = kBlockGap + l.columns * (l.blockWidth + kBlockGap);
    l.height = kBlockGap + rows * (blockHeight + kBlockGap);
    for (int i = 0; i < levels; ++i) {
        const int col = i % l.columns, row = i / l.columns;
        const int stages = std::max(1, stagesPerLevel[static_cast<std::size_t>(i)]);
        // Columns step by the widest block, but each block is only as wide as its own stages, so
        // short levels leave background to their right.
        l.blocks.push_back({kBlockGap + col * (l.blockWidth + kBlockGap),
                            kBlockGap + row * (blockHeight + kBlockGap),
                            2 * kBlockPadding + stages * kTileWidth + (stages - 1) * kTileGap, blockHeight});
    }
    return l;
}

ContactSheet::Box ContactSheet::tile(const Box& block, int stage) {
    return {block.x + kBlockPadding + stage * (kTileWidth + kTileGap), block.y + kBlockPadding, kTileWidth,
            kTileHeight};
}

ContactSheet::Box ContactSheet::label(const Box& block, int stage) {
    const Box t = tile(block, stage);
    return {t.x, t.y + t.height, t.width, kLabelHeight};
}

bool ContactSheet::add(int level, int stage, int width, int height, std::span<const std::uint8_t> rgba,
                       std::string& error, std::string label) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4) {
        error = "bad picture size for level " + std::to_string(level);
        return false;
    }
    Surface src(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba.data()), width, height, 32,
                                                   width * 4, SDL_PIXELFORMAT_RGBA32));
    if (!src) {
        error = SDL_GetError();
        return false;
    }
    // Bilinear filtering reads only the two nearest pixels a side, so one 4:1 step would drop
    // most grains and thin lines; halving step by step averages every pixel in.
    Surface current;
    SDL_Surface* from = src.get();
    // 540 x 960 becomes 270 x 480, then 135 x 240, and stops. Both sides must allow a halving, so
    // no step goes below tile size.
    while (from->w >= 2 * kTileWidth && from->h >= 2 * kTileHeight) {
        Surface half = rgbaSurface(from->w / 2, from->h / 2);
        if (!half || SDL_SoftStretchLinear(from, nullptr, half.get(), nullptr) != 0) {
            error = SDL_GetError();
            return false;
        }
        // Only now may the previous step's surface be freed, because from pointed to it during the
        // stretch.
        current = std::move(half);
        from = current.get();
    }
    // The last stretch forces the exact tile size, so a picture of another shape comes out
    // distorted.
    Surface out = rgbaSurface(kTileWidth, kTileHeight);
    if (!out || SDL_SoftStretchLinear(from, nullptr, out.get(), nullptr) != 0) {
        error = SDL_GetError();
        return false;
    }
    Tile t;
    t.stage = stage;
    t.label = std::move(label);
    t.rgba.resize(static_cast<std::size_t>(kTileWidth) * kTileHeight * 4);
    // Row by row, because SDL may pad its rows: pitch can exceed width * 4.
    for (int y = 0; y < kTileHeight; ++y)
        std::memcpy(t.rgba.data() + static_cast<std::size_t>(y) * kTileWidth * 4,
                    static_cast<const std::uint8_t*>(out->pixels) + static_cast<std::size_t>(y) * out->pitch,
                    static_cast<std::size_t>(kTileWidth) * 4);
    // Tiles keep the order of the add() calls; stage only feeds the default label and does not
    // sort them.
    levels_[level].push_back(std::move(t));
    return true;
}

bool ContactSheet::write(const std::filesystem::path& file, std::string& error) const {
    if (levels_.empty()) {
        error = "no stages to put on the sheet";
        return false;
    }
    std::vector<int> counts;
    for (const auto& [level, tiles] : levels_)
        counts.push_back(static_cast<int>(tiles.size()));
    const Layout layout = plan(counts);

    Fonts fonts;
    TTF_Font* font = fonts.open(error);
    if (!font) return false;
    Surface sheet = rgbaSurface(layout.width, layout.height);
    if (!sheet) {
        error = SDL_GetError();
        return false;
    }
    fill(sheet.get(), {0, 0, layout.width, layout.height}, kBackground);

    std::size_t index = 0;
    for (const auto& [level, tiles] : levels_) {
        // The map gives levels in ascending order in both loops, so the n-th block belongs to the
        // n-th level.
        const Box& block = layout.blocks[index++];
        fill(sheet.get(), block, kBlock);
        for (std::size_t k = 0; k < tiles.size(); ++k) {
            const int slot = static_cast<int>(k);
            const Box t = tile(block, slot);
            Surface picture(SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<std::uint8_t*>(tiles[k].rgba.data()), kTileWidth, kTileHeight, 32, kTileWidth * 4,
                SDL_PIXELFORMAT_RGBA32));
            if (!picture) {
                error = SDL_GetError();
                return false;
            }
            // Plain copy: the tile's own pixels replace what is beneath them instead of blending
            // with the block colour.
            SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_NONE);
            SDL_Rect dst{t.x, t.y, t.width, t.height};
            SDL_BlitSurface(picture.get(), nullptr, sheet.get(), &dst);

            const std::string text = !tiles[k].label.empty()
                                         ? tiles[k].label
                                         : "Level " + std::to_string(level) + " \u00B7 stage " +
                                               std::to_string(tiles[k].stage + 1);
            Surface rendered(TTF_RenderUTF8_Blended(font, text.c_str(), kLabel));
            if (!rendered) {
                error = std::string("cannot draw a label: ") + TTF_GetError();
                return false;
            }
            // Centred in the band; a label wider than the tile is cut rather than spilling into
            // the neighbour's.
            const Box band = label(block, slot);
            const SDL_Rect clip{band.x, band.y, band.width, band.height};
            SDL_SetClipRect(sheet.get(), &clip);
            // A text 95 pixels wide starts 20 pixels in; one of 175 starts 20 pixels left of the
            // band and loses 20 on both sides to the clip.
            SDL_Rect at{band.x + (band.width - rendered->w) / 2, band.y + (band.height - rendered->h) / 2,
                        rendered->w, rendered->h};
            SDL_BlitSurface(rendered.get(), nullptr, sheet.get(), &at);
            // Left set, the clip would also restrict the next tile and block.
            SDL_SetClipRect(sheet.get(), nullptr);
        }
    }

    std::vector<std::uint8_t> px(static_cast<std::size_t>(layout.width) * layout.height * 4);
    const std::size_t stride = static_cast<std::size_t>(layout.width) * 4;
    for (int y = 0; y < layout.height; ++y)
        std::memcpy(px.data() + stride * static_cast<std::size_t>(y),
                    static_cast<const std::uint8_t*>(sheet->pixels) +
                        static_cast<std::size_t>(y) * sheet->pitch,
                    stride);
    return writePng(file, layout.width, layout.height, px, error);
}

} // namespace sb::preview
