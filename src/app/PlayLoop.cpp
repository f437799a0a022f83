#include "app/PlayLoop.h"

#include "app/GameApp.h"
#include "core/StoredKeys.h"
#include "core/TagName.h"
#include "look/GameLook.h"
#include "platform/admediation/AdMediation.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/SoundCues.h"
#include "platform/input/Screen.h"
#include "platform/particles/ParticleWorld.h"
#include "platform/render/RenderSystem.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"

namespace sb {

PlayLoop::PlayLoop(GameApp& app, backend::Window& window)
    : app_(app), engine_(app.engine()), window_(window) {}

PlayLoop::~PlayLoop() {
    window_.setUrgentHandler(nullptr);
    if (render_) render_->renderer().release();
    if (audioOpen_) AudioSystem::of(engine_).setBackend(std::make_unique<HeadlessAudio>());
}

bool PlayLoop::start(std::string& error) {
    auto& render = engine_.addSystem(std::make_unique<RenderSystem>(engine_));
    if (!render.init(error)) return false;
    render_ = &render;
    installGameLook(render);
    // In a window the player closes full-screen ads with their close button. A headless run that
    // renders for its screenshots has no player to press it (its script's taps go to the game),
    // so its ads close by themselves as in any headless run: a screenshot step never changes
    // how the run plays.
    if (!app_.options().headless) AdMediation::of(engine_).setAutoClose(false);
    window_.setUrgentHandler([this](const backend::WindowEvent& ev) { urgent(ev); });
    layout();
    return true;
}

// Saving cannot wait for a frame that may never come: pausing saves now, and a page that goes
// away quits now.
void PlayLoop::urgent(const backend::WindowEvent& ev) {
    if (ev.kind == backend::WindowEvent::Kind::Pause) {
        if (ev.active && !paused_) ++pauses_;
        paused_ = ev.active;
        engine_.applicationPause(ev.active);
    } else if (ev.kind == backend::WindowEvent::Kind::Quit && !quit_) {
        quit_ = true;
        if (!app_.finished()) engine_.quit();
    }
}

void PlayLoop::setAudio(std::unique_ptr<AudioBackend> audio) {
    if (!audio) return;
    AudioSystem::of(engine_).setBackend(std::move(audio));
    audioOpen_ = true;
    musicOn_ = false; // the new device starts the music again
    musicSource_ = 0;
}

bool PlayLoop::handleEvents() {
    using Kind = backend::WindowEvent::Kind;
    backend::WindowEvent ev;
    bool& quit = quit_;
    while (window_.pollEvent(ev)) {
        switch (ev.kind) {
        case Kind::Quit:
            quit = true;
            break;
        case Kind::Fullscreen:
            window_.toggleFullscreen();
            break;
        case Kind::LeaveFullscreen:
            if (window_.fullscreen()) window_.toggleFullscreen();
            break;
        case Kind::Debugger:
            AdMediation::of(engine_).showMediationDebugger();
            break;
        case Kind::Focus:
            engine_.applicationFocus(ev.active);
            break;
        case Kind::Pause:
            if (ev.active && !paused_) ++pauses_;
            paused_ = ev.active;
            engine_.applicationPause(ev.active);
            break;
        case Kind::UserGesture:
            gesture_ = true;
            break;
        case Kind::Pointer:
            if (!quit) pointer(ev.phase, ev.pointerId, ev.position);
            break;
        }
    }
    return !quit;
}

bool PlayLoop::takeUserGesture() {
    const bool g = gesture_;
    gesture_ = false;
    return g;
}

bool PlayLoop::canDraw() {
    if (window_.contextLost()) return false;
    if (window_.contextRestores() == restoresSeen_) return true;
    if (failedRestore_ == window_.contextRestores()) return false; // said so once already
    std::string error;
    if (!render_->renderer().recreate(error)) {
        failedRestore_ = window_.contextRestores();
        engine_.log().error("the GL context came back, but the renderer cannot start again: " + error);
        return false;
    }
    restoresSeen_ = window_.contextRestores();
    engine_.log().warning("the GL context was lost and is back; drawing again");
    return true;
}

void PlayLoop::frame(float dt) {
    layout();
    app_.frame(dt);
    chimeOnWin();
    playCues();
    music();
}

// What the game cued this frame (a purchase, stars, coins counting) sounds now.
void PlayLoop::playCues() {
    SoundCues::of(engine_).drain([&](const SoundCues::Cue& c) {
        if (c.clip) sound(c.clip, c.volume);
    });
}

// The music loops while both the sound switch and the music switch are on.
void PlayLoop::music() {
    const bool want = engine_.settings().getInt(StoredKey::SoundClick, 1) == 1 &&
                      engine_.settings().getInt(StoredKey::MusicOn, 1) == 1;
    if (want == musicOn_) return;
    musicOn_ = want;
    AudioBackend& audio = AudioSystem::of(engine_).backend();
    if (musicSource_ == 0) musicSource_ = AudioSystem::of(engine_).nextSourceId();
    if (!want) {
        audio.stop(musicSource_);
        return;
    }
    AudioPlay p;
    p.source = musicSource_;
    p.clip = "music";
    p.volume = 0.35f;
    p.loop = true;
    audio.play(p);
}

// Drawable pixels (top left) to game-view pixels (bottom left).
void PlayLoop::pointer(PointerPhase phase, int id, glm::vec2 d) {
    const glm::ivec2 ds = window_.drawableSize();
    const glm::vec2 p{d.x - view_.x, static_cast<float>(ds.y) - d.y - view_.y};
    // A full-screen ad or the debugger takes every press while it shows.
    if (ScreenOverlay* overlay = render_->overlay(); overlay && overlay->active(engine_)) {
        if (phase == PointerPhase::Down && overlay->press(engine_, p.x, p.y, view_.width, view_.height))
            click();
        return;
    }
    if (phase == PointerPhase::Down) {
        // A tap never waits for an effect to end: the render system skips them once the press
        // is dispatched, as it does a script's.
        GameObject* hit = EventSystem::of(engine_).raycast(p);
        if (hit && (hit->getComponent<Button>() || hit->getComponentInParent<Button>())) click();
    }
    engine_.input().push({phase, id, p});
}

void PlayLoop::click() {
    sound("click", 0.6f);
}

void PlayLoop::sound(const char* clip, float volume) {
    // The sound switch of the settings panel: 1 is on.
    if (engine_.settings().getInt(StoredKey::SoundClick, 1) != 1) return;
    AudioPlay p;
    p.clip = clip;
    p.volume = volume;
    AudioSystem::of(engine_).backend().play(p);
}

// The win effect's burst starting is the moment of the win: a chime goes with it.
void PlayLoop::chimeOnWin() {
    bool winning = false;
    for (ParticleEmitter* e : ParticleWorld::of(engine_).emitters())
        winning = winning || (e && e->gameObject().compareTag(TagName::WinEffect) && e->isEmitting());
    if (winning && !winning_) sound("chime", 0.7f);
    winning_ = winning;
}

void PlayLoop::layout() {
    const glm::ivec2 ds = window_.drawableSize();
    view_ = RenderSystem::letterbox(ds.x, ds.y);
    Screen& screen = Screen::of(engine_);
    screen.width = view_.width;
    screen.height = view_.height;
    // The covered edges of the drawable, less the letterbox bars that already keep the view
    // clear of them.
    const glm::vec4 in = window_.safeInsets();
    const float bars[4] = {static_cast<float>(ds.y) - (view_.y + view_.height),
                           static_cast<float>(ds.x) - (view_.x + view_.width), view_.y, view_.x};
    auto clear = [](float inset, float bar) { return std::max(0.f, inset - std::max(0.f, bar)); };
    screen.insetTop = clear(in.x, bars[0]);
    screen.insetRight = clear(in.y, bars[1]);
    screen.insetBottom = clear(in.z, bars[2]);
    screen.insetLeft = clear(in.w, bars[3]);
    render_->setTarget(ds.x, ds.y, view_);
}

} // namespace sb
