#include "platform/render/TextCache.h"

#include "platform/render/Gl.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <vector>

namespace sb {

namespace {
constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
constexpr std::int64_t kKeepFrames = 120;
} // namespace

TextCache::TextCache() {
    ok_ = TTF_WasInit() || TTF_Init() == 0;
}

TextCache::~TextCache() {
    for (auto& [key, t] : textures_)
        glDeleteTextures(1, &t.id);
    for (auto& [key, f] : fonts_)
        if (f) TTF_CloseFont(static_cast<TTF_Font*>(f));
    if (ok_) TTF_Quit();
}

void* TextCache::font(const std::string& name, int size) {
    const auto key = std::make_pair(name, size);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    const std::string file =
        std::string(kFontDir) + (name == "DejaVuSans" ? "DejaVuSans" : "DejaVuSans-Bold") + ".ttf";
    TTF_Font* f = TTF_OpenFont(file.c_str(), size);
    fonts_[key] = f;
    return f;
}

const TextCache::Texture* TextCache::get(const std::string& text, const std::string& fontName, int pixelSize,
                                         std::int64_t frame) {
    if (!ok_ || text.empty() || pixelSize <= 0) return nullptr;
    const auto key = std::make_tuple(text, fontName, pixelSize);
    if (auto it = textures_.find(key); it != textures_.end()) {
        it->second.lastUsed = frame;
        return &it->second;
    }
    auto* f = static_cast<TTF_Font*>(font(fontName, pixelSize));
    if (!f) return nullptr;
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return nullptr;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(s);
    if (!rgba) return nullptr;
    Texture t;
    t.width = rgba->w;
    t.height = rgba->h;
    t.lastUsed = frame;
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba->pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    SDL_FreeSurface(rgba);
    return &textures_.emplace(key, t).first->second;
}

void TextCache::collect(std::int64_t frame) {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (frame - it->second.lastUsed > kKeepFrames) {
            glDeleteTextures(1, &it->second.id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace sb
