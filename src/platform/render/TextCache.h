#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace sb {

// Text labels rasterised once with stb_truetype from the DejaVu fonts into white textures (the
// renderer tints them) and kept while they are drawn; labels unused for a while are released.
// The same code on every platform: the desktop reads Debian's font files, the browser build packs
// the same two files with its content.
class TextCache {
public:
    struct Texture {
        unsigned id = 0;
        int width = 0, height = 0;
        std::int64_t lastUsed = 0;
    };

    // Reads DejaVuSans.ttf and DejaVuSans-Bold.ttf from `fontDir`; ok() says whether both loaded.
    explicit TextCache(const std::filesystem::path& fontDir);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // Font names as the UI gives them ("DejaVuSans-Bold", "DejaVuSans"); sizes in pixels per em.
    const Texture* get(const std::string& text, const std::string& font, int pixelSize, std::int64_t frame);
    void collect(std::int64_t frame);

    // A label's coverage, one byte per pixel, top row first (what get() uploads).
    struct Bitmap {
        int width = 0, height = 0;
        std::vector<std::uint8_t> alpha;
    };
    Bitmap rasterise(const std::string& text, const std::string& font, int pixelSize) const;

private:
    struct Font;
    const Font* font(const std::string& name) const;

    bool ok_ = false;
    std::string error_;
    std::unique_ptr<Font> regular_, bold_;
    // Looked up by views of the text and font, so a hit copies no string.
    std::map<std::tuple<std::string, std::string, int>, Texture, std::less<>> textures_;
};

} // namespace sb
