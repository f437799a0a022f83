/*
 * Draws a stage with the real game and shows it, with lines of text beside it, in a desktop
 * window. Opening copies the content to a temporary folder; each drawing then writes the stage and
 * a one-stage level record into that copy, boots a headless game on the hidden window's GL context
 * and reads back the last frame. Picture and text are joined in one RGBA buffer, the single source
 * for painting, repainting after an expose event and saving. When a drawing fails, the panel shows
 * the reason instead.
 */
#include "WatchWindow.h"

#include "Canvas.h"

#include "app/GameApp.h"
#include "look/GameLook.h"
#include "platform/backend/desktop/SdlWindow.h"
#include "platform/input/Screen.h"
#include "platform/render/RenderSystem.h"

#include <SDL.h>

#include <algorithm>
#include <fstream>
#include <random>

namespace sb::levelgen {

namespace fs = std::filesystem;

namespace {

constexpr int kStageW = 540, kStageH = 960;
constexpr int kFrames = 45; // after the stage loads: the camera has arrived, the HUD faded in

// The stream does not create folders, so this gives false when the target's folder is missing from
// the copy.
bool writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

} // namespace

// Members start out null or empty, so the destructor can clean up after an open that stopped
// halfway.
struct WatchWindow::Impl {
    fs::path copy; // the content the stage is shown from
    std::unique_ptr<SdlWindow> hidden;
    SDL_Window* glWindow = nullptr; // the hidden window's, and its GL context
    SDL_GLContext gl = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    TextCache fonts{SANDBAG_FONT_DIR};
    std::vector<std::uint8_t> shown; // RGBA, kStageW + kPanelWidth by kStageH
    int width = kStageW + kPanelWidth;

    // Texture, renderer and window go in reverse order of creation, since each was made from the
    // next. The error code keeps a failed removal of the copy from throwing out of the destructor.
    ~Impl() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        hidden.reset();
        std::error_code ec;
        if (!copy.empty()) fs::remove_all(copy, ec);
    }

    // The stage as the game draws it, kStageW by kStageH RGBA; empty with a reason.
    std::vector<std::uint8_t> draw(const nlohmann::json& stage, int level, int stabs, std::string& error) {
        // One fixed name: each drawing overwrites the template of the drawing before, so the copy
        // does not grow with every save.
        const std::string templ = "stages/levelgen_watch";
        const nlohmann::json record = {{"type", "LevelConfig"},
                                       {"Stages", {{{"Stage", templ}, {"MaxStabCount", stabs}}}}};
        if (!writeText(copy / "templates" / (templ + ".json"), stage.dump(2)) ||
            !writeText(copy / "resources" / "Config" / ("Level" + std::to_string(level) + ".json"),
                       record.dump(2))) {
            error = "cannot write the stage into " + copy.string();
            return {};
        }
        RunOptions ro;
        ro.headless = true;
        ro.quiet = true;
        ro.contentDir = copy;
        ro.dataDir = copy / "data";
        ro.firstScene = "Main";
        ro.startLevel = level;
        ro.adsProfile = "nofill";
        // The visible window's drawing may have left another context current.
        if (SDL_GL_MakeCurrent(glWindow, gl) != 0) {
            error = std::string("no GL context: ") + SDL_GetError();
            return {};
        }
        // A new game per drawing, so the stage is always shown from its load on, with no state
        // left from the previous one.
        GameApp app(ro);
        if (!app.boot(error)) return {};
        Engine& e = app.engine();
        auto& render = e.addSystem(std::make_unique<RenderSystem>(e));
        if (!render.init(error)) return {};
        installGameLook(render);
        std::vector<std::uint8_t> out;
        // 24 steps and 45 more make 69 frames; only the last, f = 68, is read back.
        for (int f = 0; f < 24 + kFrames; ++f) { // 0.4 s to the stage, then kFrames
            const glm::ivec2 ds = hidden->drawableSize();
            const Rect view = RenderSystem::letterbox(ds.x, ds.y);
            Screen& screen = Screen::of(e);
            screen.width = view.width;
            screen.height = view.height;
            render.setTarget(ds.x, ds.y, view);
            app.frame(Engine::kHeadlessStep);
            if (f + 1 == 24 + kFrames) {
                out = render.renderer().readView();
                // The caller copies rows of exactly 540 pixels, 960 times; a picture of another
                // size would come out skewed or be read past its end.
                if (static_cast<int>(view.width) != kStageW || static_cast<int>(view.height) != kStageH) {
                    error = "the drawing is " + std::to_string(static_cast<int>(view.width)) + "x" +
                            std::to_string(static_cast<int>(view.height)) + ", not 540x960";
                    out.clear();
                }
            }
        }
        render.renderer().release();
        return out;
    }
};

std::unique_ptr<WatchWindow> WatchWindow::open(const fs::path& content, std::string& error) {
    std::unique_ptr<WatchWindow> w(new WatchWindow());
    w->impl_ = std::make_unique<Impl>();
    Impl& m = *w->impl_;
    // Checked before the copy is made, so missing fonts fail without touching the disk.
    if (!m.fonts.ok()) {
        error = m.fonts.error();
        return nullptr;
    }
    // The random suffix keeps two running watches from sharing, and at their end deleting, one
    // folder.
    m.copy = fs::temp_directory_path() / ("sandbag_watch_" + std::to_string(std::random_device{}()));
    std::error_code ec;
    fs::copy(content, m.copy, fs::copy_options::recursive, ec);
    if (ec) {
        error = "cannot copy the content: " + ec.message();
        return nullptr;
    }
    backend::WindowOptions wo;
    wo.hidden = true;
    wo.vsync = false;
    m.hidden = SdlWindow::open(wo, error);
    if (!m.hidden) return nullptr;
    // Noted here while the hidden window's context is still current; creating the visible window
    // and its renderer may change that, and every drawing has to switch back to it.
    m.glWindow = SDL_GL_GetCurrentWindow();
    m.gl = SDL_GL_GetCurrentContext();
    m.window = SDL_CreateWindow("levelgen --watch", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                m.width * 3 / 4, kStageH * 3 / 4, SDL_WINDOW_RESIZABLE);
    if (m.window) m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
    if (m.renderer) {
        // Drawing is always in 1060 by 960 units; SDL scales them to the window, which opens at
        // three quarters of that (795 by 720).
        SDL_RenderSetLogicalSize(m.renderer, m.width, kStageH);
        m.texture = SDL_CreateTexture(m.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                      m.width, kStageH);
    }
    // Each step above runs only if the one before succeeded, so a null texture stands for a
    // failure of any of the three.
    if (!m.texture) {
        error = std::string("cannot open the watch window: ") + SDL_GetError();
        return nullptr;
    }
    // White until the first stage is shown, because an expose event may ask for a repaint before
    // that.
    m.shown.assign(static_cast<std::size_t>(m.width) * kStageH * 4, 255);
    return w;
}

// Defined here, where Impl is complete, as the unique_ptr needs that to delete it.
WatchWindow::~WatchWindow() = default;

bool WatchWindow::show(const nlohmann::json& stage, int level, int stabs,
                       const std::vector<std::string>& lines, bool good, std::string& error) {
    Impl& m = *impl_;
    const std::vector<std::uint8_t> picture = m.draw(stage, level, stabs, error);
    bot::Canvas c(m.width, kStageH);
    c.rect(0, 0, m.width, kStageH, {236, 238, 242});
    constexpr bot::Rgb kInk{40, 40, 48}, kGood{30, 140, 60}, kBad{200, 40, 40};
    int y = 24;
    const int x = kStageW + 20;
    if (picture.empty()) {
        c.text(m.fonts, "cannot draw the stage", x, y, 22, kBad, false, true);
        c.text(m.fonts, error, x, y + 36, 14, kInk);
    } else {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const bool head = i == 0;
            c.text(m.fonts, lines[i], x, y, head ? 22 : 15, head ? (good ? kGood : kBad) : kInk, false, head);
            // The heading at y = 24 puts the second line at 64, the third at 90 and so on.
            y += head ? 40 : 26;
        }
    }
    // The panel, with the stage drawn into its left part.
    m.shown = c.pixels();
    // Of each 4240-byte row the first 2160 bytes (540 pixels of 4) are replaced by the stage; the
    // other 520 pixels keep the panel.
    if (!picture.empty())
        for (int row = 0; row < kStageH; ++row)
            std::copy_n(picture.begin() + static_cast<std::ptrdiff_t>(row) * kStageW * 4, kStageW * 4,
                        m.shown.begin() + static_cast<std::ptrdiff_t>(row) * m.width * 4);
    present();
    return !picture.empty();
}

void WatchWindow::present() {
    Impl& m = *impl_;
    SDL_UpdateTexture(m.texture, nullptr, m.shown.data(), m.width * 4);
    SDL_SetRenderDrawColor(m.renderer, 40, 40, 48, 255);
    // The clear also colours the bars left over when the window's shape differs from the
    // picture's.
    SDL_RenderClear(m.renderer);
    SDL_RenderCopy(m.renderer, m.texture, nullptr, nullptr);
    SDL_RenderPresent(m.renderer);
}

bool WatchWindow::pump() {
    SDL_Event ev;
    bool open = true;
    while (SDL_PollEvent(&ev)) {
        if (ev.type == SDL_QUIT) open = false;
        // Tested apart from SDL_QUIT, which SDL sends by itself only when the last window closes,
        // and the hidden window still exists then.
        if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
        if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_EXPOSED) present();
    }
    return open;
}

bool WatchWindow::save(const fs::path& file, std::string& error) const {
    // Writes the buffer and not the window's contents, so the file is 1060 by 960 whatever size
    // the window has.
    return writePng(file, impl_->width, kStageH, impl_->shown, error);
}

} // namespace sb::levelgen
