#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace sb {

// Text labels rendered once by SDL2_ttf into white textures (the renderer tints them) and kept
// while they are drawn; labels unused for a while are released.
class TextCache {
public:
    struct Texture {
        unsigned id = 0;
        int width = 0, height = 0;
        std::int64_t lastUsed = 0;
    };

    TextCache();
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    bool ok() const { return ok_; }
    // Font names as the UI gives them ("DejaVuSans-Bold", "DejaVuSans"); sizes in pixels.
    const Texture* get(const std::string& text, const std::string& font, int pixelSize, std::int64_t frame);
    void collect(std::int64_t frame);

private:
    void* font(const std::string& name, int size);

    bool ok_ = false;
    std::map<std::pair<std::string, int>, void*> fonts_;
    std::map<std::tuple<std::string, std::string, int>, Texture> textures_;
};

} // namespace sb
