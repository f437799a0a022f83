/*
 * Turns strings into GL textures with stb_truetype and keeps them for reuse, keyed by text, font
 * name and pixel size. A lookup that misses decodes the UTF-8, lays the glyphs out on one line as
 * a coverage bitmap and uploads it as white RGBA. Each lookup stamps the entry with the caller's
 * frame number, and a separate sweep deletes entries whose stamp has grown too old. Lookups,
 * sweeps and destruction call GL, so they need the context current, while loading fonts and
 * rasterising do not.
 */
#include "platform/render/TextCache.h"

#include "platform/render/Gl.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace sb {

namespace {

constexpr std::int64_t kKeepFrames = 120;

// The next code point of UTF-8 text; a malformed byte reads as U+FFFD and is skipped alone.
char32_t nextCodePoint(const std::string& s, std::size_t& i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // Covers a stray continuation byte as well as a sequence cut off by the end of the string, so
    // the loop below never reads past it.
    if (extra < 0 || (extra > 0 && i + static_cast<std::size_t>(extra) >= s.size())) {
        ++i;
        return 0xFFFD;
    }
    // Keeps only the lead byte's payload bits. For E2 82 AC, extra is 2 and the mask 0x0F, giving
    // 2, then 0x82, then 0x20AC, the euro sign.
    char32_t cp = extra == 0 ? c : static_cast<char32_t>(c & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
        const unsigned char n = b(i + static_cast<std::size_t>(k));
        if ((n & 0xC0) != 0x80) {
            // Steps over the lead byte only, so the byte that broke the sequence is decoded afresh
            // on the next call.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (n & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

} // namespace

// stb_truetype keeps a pointer into the file data instead of copying it, so bytes must stay
// unchanged for as long as info is used.
struct TextCache::Font {
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
};

TextCache::TextCache(const std::filesystem::path& fontDir) {
    auto load = [&](const char* file) -> std::unique_ptr<Font> {
        std::ifstream in(fontDir / file, std::ios::binary);
        auto f = std::make_unique<Font>();
        f->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (f->bytes.empty() ||
            !stbtt_InitFont(&f->info, f->bytes.data(), stbtt_GetFontOffsetForIndex(f->bytes.data(), 0))) {
            error_ = "cannot read the font " + (fontDir / file).string();
            return nullptr;
        }
        return f;
    };
    regular_ = load("DejaVuSans.ttf");
    bold_ = load("DejaVuSans-Bold.ttf");
    // Both faces are required: if either fails to load, get returns null for every text.
    ok_ = regular_ && bold_;
}

TextCache::~TextCache() {
    for (auto& [key, t] : textures_)
        glDeleteTextures(1, &t.id);
}

// Any name other than the exact "DejaVuSans" gets the bold face, unknown names included.
const TextCache::Font* TextCache::font(const std::string& name) const {
    return name == "DejaVuSans" ? regular_.get() : bold_.get();
}

TextCache::Bitmap TextCache::rasterise(const std::string& text, const std::string& fontName,
                                       int pixelSize) const {
    Bitmap out;
    const Font* f = font(fontName);
    if (!f || text.empty() || pixelSize <= 0) return out;
    const stbtt_fontinfo& info = f->info;
    // Sizes are pixels per em, as the UI's font sizes have always meant.
    const float scale = stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(pixelSize));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    const int baseline = static_cast<int>(std::ceil(static_cast<float>(ascent) * scale));
    // Font descent is negative below the baseline, hence the sign flip. Rounding both parts up
    // keeps the baseline on a whole row.
    out.height = baseline + static_cast<int>(std::ceil(static_cast<float>(-descent) * scale));

    std::vector<int> glyphs;
    // There is no increment here because nextCodePoint moves i on by at least one byte per call,
    // which also ends the loop.
    for (std::size_t i = 0; i < text.size();)
        glyphs.push_back(stbtt_FindGlyphIndex(&info, static_cast<int>(nextCodePoint(text, i))));
    // Pen positions first: the label is as wide as its advances (and no narrower than its ink).
    std::vector<float> pen(glyphs.size());
    float x = 0.f;
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        if (k > 0)
            x += static_cast<float>(stbtt_GetGlyphKernAdvance(&info, glyphs[k - 1], glyphs[k])) * scale;
        pen[k] = x;
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&info, glyphs[k], &advance, &bearing);
        x += static_cast<float>(advance) * scale;
    }
    out.width = std::max(1, static_cast<int>(std::ceil(x)));
    out.alpha.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);

    std::vector<unsigned char> glyph;
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        // The fraction of the pen position goes into the rasteriser and the whole part into the
        // column. A pen at 12.4 draws the glyph shifted by 0.4 and places it from column 12, so
        // spacing is not rounded glyph by glyph.
        const float shift = pen[k] - std::floor(pen[k]);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBoxSubpixel(&info, glyphs[k], scale, scale, shift, 0.f, &x0, &y0, &x1, &y1);
        const int gw = x1 - x0, gh = y1 - y0;
        // Blank glyphs such as the space have no box; their advance is already in the pen
        // positions.
        if (gw <= 0 || gh <= 0) continue;
        glyph.assign(static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh), 0);
        stbtt_MakeGlyphBitmapSubpixel(&info, glyph.data(), gw, gh, gw, scale, scale, shift, 0.f, glyphs[k]);
        // Bitmap rows run downwards and y0 is relative to the baseline: with a baseline of 15 and
        // y0 of -11, the glyph starts at row 4.
        const int left = static_cast<int>(std::floor(pen[k])) + x0, top = baseline + y0;
        for (int gy = 0; gy < gh; ++gy) {
            const int y = top + gy;
            if (y < 0 || y >= out.height) continue;
            for (int gx = 0; gx < gw; ++gx) {
                const int px = left + gx;
                // Ink reaching left of the first pen position or beyond the total advance is cut
                // here, which keeps the write inside the bitmap.
                if (px < 0 || px >= out.width) continue;
                auto& dst = out.alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                                      static_cast<std::size_t>(px)];
                const unsigned src = glyph[static_cast<std::size_t>(gy) * static_cast<std::size_t>(gw) +
                                           static_cast<std::size_t>(gx)];
                // Neighbouring glyphs may overlap by a pixel: coverage adds up, capped.
                dst = static_cast<std::uint8_t>(std::min(255u, dst + src));
            }
        }
    }
    return out;
}

const TextCache::Texture* TextCache::get(const std::string& text, const std::string& fontName, int pixelSize,
                                         std::int64_t frame) {
    if (!ok_ || text.empty() || pixelSize <= 0) return nullptr;
    // The lookup key only views the caller's strings; the key stored on a miss is built from the
    // strings themselves.
    const auto key = std::make_tuple(std::string_view(text), std::string_view(fontName), pixelSize);
    if (auto it = textures_.find(key); it != textures_.end()) {
        it->second.lastUsed = frame;
        return &it->second;
    }
    const Bitmap bitmap = rasterise(text, fontName, pixelSize);
    if (bitmap.alpha.empty()) return nullptr;
    // White with the coverage as alpha, so the renderer's colour tints it like any icon.
    std::vector<std::uint8_t> rgba(bitmap.alpha.size() * 4, 255);
    for (std::size_t i = 0; i < bitmap.alpha.size(); ++i)
        rgba[i * 4 + 3] = bitmap.alpha[i];
    Texture t;
    t.width = bitmap.width;
    t.height = bitmap.height;
    t.lastUsed = frame;
    glGenTextures(1, &t.id);
    // Only a miss changes the texture binding, and the new texture stays bound on return.
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The default minifying filter expects mipmaps, and with only level 0 uploaded the texture
    // would be incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The pointer refers to the cache entry itself, so it must not be used after collect has
    // erased that entry.
    return &textures_.emplace(std::make_tuple(text, fontName, pixelSize), t).first->second;
}

void TextCache::collect(std::int64_t frame) {
    for (auto it = textures_.begin(); it != textures_.end();) {
        // An entry last used in frame 10 survives collect at frame 130 and goes at 131. The GL
        // texture is deleted first, as its id is lost with the entry.
        if (frame - it->second.lastUsed > kKeepFrames) {
            glDeleteTextures(1, &it->second.id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace sb
