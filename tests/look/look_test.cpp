// What pixels can check of the game's look: each mechanic's art is drawn where its collider is,
// the texts read against what is drawn behind them, and the HUD stays on screen at phone sizes.
#include "../support/PictureFile.h"
#include "app/GameApp.h"
#include "app/Script.h"
#include "core/LevelManager.h"
#include "core/TagName.h"
#include "look/GameLook.h"
#include "look/Sprites.h"
#include "look/StagePainter.h"
#include "platform/anim/SkinnedMesh.h"
#include "platform/backend/desktop/SdlWindow.h"
#include "platform/camera/Camera.h"
#include "platform/input/Input.h"
#include "platform/input/Screen.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/RenderSystem.h"
#include "platform/scene/GameObject.h"
#include "play/BucketController.h"
#include "play/SandbagController.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sb {
namespace {

namespace fs = std::filesystem;

fs::path tempDir(const char* name) {
    const fs::path dir =
        fs::temp_directory_path() / (std::string(name) + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    return dir;
}

// The game in a hidden window (off screen without a display), drawn with its look.
class LookApp {
public:
    bool open(const fs::path& data, std::string& error, std::optional<int> level = {},
              const fs::path& content = {}) {
        RunOptions ro;
        ro.startLevel = level;
        ro.contentDir = content;
        ro.headless = true;
        ro.quiet = true;
        ro.dataDir = data;
        ro.firstScene = "Main";
        ro.adsProfile = "nofill";
        app_ = std::make_unique<GameApp>(ro);
        if (!app_->boot(error)) return false;
        backend::WindowOptions wo;
        wo.hidden = true;
        wo.vsync = false;
        window_ = SdlWindow::open(wo, error);
        if (!window_) return false;
        Engine& e = app_->engine();
        render_ = &e.addSystem(std::make_unique<RenderSystem>(e));
        if (!render_->init(error)) return false;
        installGameLook(*render_);
        return true;
    }
    ~LookApp() {
        if (render_) render_->renderer().release();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            const glm::ivec2 ds = window_->drawableSize();
            const Rect view = RenderSystem::letterbox(ds.x, ds.y);
            Screen& screen = Screen::of(app_->engine());
            screen.width = view.width;
            screen.height = view.height;
            render_->setTarget(ds.x, ds.y, view);
            backend::WindowEvent ev;
            while (window_->pollEvent(ev)) {
            }
            app_->frame(Engine::kHeadlessStep);
        }
    }
    // The frame drawn again as the world stands now, without a simulation step.
    std::vector<std::uint8_t> redraw() {
        render_->render();
        return render_->renderer().readView();
    }
    // A tap at a game-view point (pixels, origin bottom left), dispatched in the next frame.
    void tap(glm::vec2 at) {
        engine().input().push({PointerPhase::Down, 0, at});
        engine().input().push({PointerPhase::Up, 0, at});
    }
    Engine& engine() { return app_->engine(); }
    GameApp& app() { return *app_; }
    RenderSystem& render() { return *render_; }
    LevelManager* levels() { return engine().world().findObjectOfType<LevelManager>(); }

private:
    std::unique_ptr<GameApp> app_;
    std::unique_ptr<SdlWindow> window_;
    RenderSystem* render_ = nullptr;
};

GameObject* firstWithTag(GameObject& go, std::string_view tag) {
    if (!go.activeSelf()) return nullptr;
    if (go.compareTag(tag)) return &go;
    for (std::size_t i = 0; i < go.transform().childCount(); ++i)
        if (GameObject* hit = firstWithTag(go.transform().child(i).gameObject(), tag)) return hit;
    return nullptr;
}

// The stage painter whose layer over the UI (the win's confetti and flash) can be left out of a
// redraw, so that a frame can be compared with and without it.
class OverLayerSwitch : public ScenePainter {
public:
    void paint(EngineContext& engine, Renderer& r) override { inner_.paint(engine, r); }
    void paintOver(EngineContext& engine, Renderer& r) override {
        if (over) inner_.paintOver(engine, r);
    }
    void skipEffects() override { inner_.skipEffects(); }
    bool over = true;

private:
    StagePainter inner_;
};

bool shown(Engine& engine, const char* path) {
    GameObject* canvas = engine.world().find("UICanvas");
    Transform* t = canvas ? canvas->transform().find(path) : nullptr;
    return t && t->gameObject().activeInHierarchy();
}

// Every mechanic is drawn where the game has it: hiding the object changes the pixels around
// the centre of its collider (its position, for the portal exit, which has none).
TEST(MechanicArt, EachMechanicIsDrawnWhereItsColliderIs) {
    const fs::path dir = tempDir("sb-look-");
    LookApp app;
    std::string error;
    ASSERT_TRUE(app.open(dir / "data", error)) << error;
    app.frames(10);
    struct Case {
        int level, stage;
        std::string_view tag;
    } cases[] = {
        {7, 0, TagName::Pipe},
        {21, 0, TagName::Portal},
        {21, 0, TagName::PortalExit},
        {41, 0, TagName::RightFixedKnife},
        {41, 1, TagName::LeftFixedKnife},
        {26, 0, TagName::Gear},
        {81, 0, TagName::SandPile},
        {5, 2, TagName::Candy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " on level " + std::to_string(c.level));
        LevelManager* lm = app.levels();
        ASSERT_NE(lm, nullptr);
        lm->LoadLevel(c.level, nullptr, false);
        if (c.stage > 0) lm->LoadStage(c.stage, nullptr, false);
        app.frames(45);
        GameObject* stage = lm->activeStageObject.get();
        ASSERT_NE(stage, nullptr);
        GameObject* prop = firstWithTag(*stage, c.tag);
        ASSERT_NE(prop, nullptr);
        const BoxCollider* box = prop->getComponent<BoxCollider>();
        const glm::vec3 centre = box ? box->worldBox().center : prop->transform().position();
        Camera* cam = Camera::main(app.engine());
        ASSERT_NE(cam, nullptr);
        const glm::vec3 s = cam->worldToScreenPoint(centre);
        const std::vector<std::uint8_t> shown = app.redraw();
        prop->setActive(false);
        const std::vector<std::uint8_t> hidden = app.redraw();
        prop->setActive(true);
        const int w = 540, h = 960;
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(w) * h * 4);
        const int cx = static_cast<int>(s.x), cy = h - 1 - static_cast<int>(s.y);
        ASSERT_TRUE(cx >= 0 && cx < w && cy >= 0 && cy < h) << "off screen at " << cx << "," << cy;
        int changed = 0, total = 0;
        for (int y = std::max(0, cy - 4); y <= std::min(h - 1, cy + 4); ++y)
            for (int x = std::max(0, cx - 4); x <= std::min(w - 1, cx + 4); ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
                changed += std::abs(shown[i] - hidden[i]) + std::abs(shown[i + 1] - hidden[i + 1]) +
                               std::abs(shown[i + 2] - hidden[i + 2]) >
                           40;
                ++total;
            }
        EXPECT_GT(changed, total / 2) << "nothing drawn at the collider (" << cx << "," << cy << ")";
    }
    fs::remove_all(dir);
}

// Each knife skin's icon has its own outline, so the store's locked knives (silhouettes of their
// icons) differ from one another.
TEST(SkinIcons, EveryKnifeHasASilhouetteOfItsOwn) {
    const GameSprites sprites;
    std::vector<std::vector<bool>> masks;
    for (int skin = 0; skin < 12; ++skin) {
        char name[16];
        std::snprintf(name, sizeof name, "knife_%02d", skin);
        const std::vector<std::uint8_t> px = sprites.paintIcon(name);
        std::vector<bool> mask(px.size() / 4);
        for (std::size_t i = 0; i < mask.size(); ++i)
            mask[i] = px[i * 4 + 3] > 128;
        masks.push_back(std::move(mask));
    }
    for (std::size_t a = 0; a < masks.size(); ++a)
        for (std::size_t b = a + 1; b < masks.size(); ++b) {
            int differ = 0;
            for (std::size_t i = 0; i < masks[a].size(); ++i)
                differ += masks[a][i] != masks[b][i];
            EXPECT_GT(differ, 120) << "knives " << a << " and " << b << " share a silhouette";
        }
}

// Rows (top first) of column x where the pixel is close to `c`.
std::vector<int> rowsOf(const std::vector<std::uint8_t>& px, int w, int h, int x, Color c) {
    std::vector<int> rows;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* q = &px[(static_cast<std::size_t>(y) * w + x) * 4];
        if (std::abs(q[0] - c.r * 255.f) + std::abs(q[1] - c.g * 255.f) + std::abs(q[2] - c.b * 255.f) < 40.f)
            rows.push_back(y);
    }
    return rows;
}

// The bucket says what it needs and shows what it holds: a goal line at the height of its
// requirement (it moves with the requirement, and turns green once the fill reaches it), and
// settled sand whose top rises with the fill.
// A player who taps Continue as soon as the completed card is up sees the next stage without the
// last one's confetti or flash: each of the new stage's first frames is the same drawn with and
// without the layer over the UI. Level 2's first stage has one bucket; on level 8's two, the
// second bucket fills after the card is up.
TEST(WinConfetti, NoneFallsOverTheNextStageAfterAQuickContinue) {
    static const std::string kContinue = "UICanvas/CompletedFinishPanel/Card/ContinueButton";
    for (const int level : {2, 8}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const fs::path dir = tempDir("sb-look-");
        LookApp app;
        std::string error;
        ASSERT_TRUE(app.open(dir / "data", error, level)) << error;
        auto painter = std::make_unique<OverLayerSwitch>();
        OverLayerSwitch& layer = *painter;
        app.render().setScenePainter(std::move(painter));
        // The first stage won by its stored script, which then goes on with Continue: it is left
        // out, and pressed in the first frame the card is up.
        auto steps = loadScript(fs::path(SANDBAG_TEST_DATA_DIR) / ".." / "scenario" / "scripts" /
                                    ("level" + std::to_string(level) + "_stage2_win.jsonl"),
                                error);
        ASSERT_TRUE(steps) << error;
        const auto cont = std::find_if(steps->begin(), steps->end(), [](const ScriptStep& st) {
            return st.kind == ScriptStep::Kind::Press && st.target == kContinue;
        });
        ASSERT_NE(cont, steps->end());
        steps->erase(cont, steps->end());
        app.app().setScript(*steps);
        for (int i = 0; i < 20 * 60 && !shown(app.engine(), "CompletedFinishPanel"); ++i)
            app.frames(1);
        ASSERT_TRUE(shown(app.engine(), "CompletedFinishPanel"));
        ScriptStep press;
        press.kind = ScriptStep::Kind::Press;
        press.target = kContinue;
        press.at = app.engine().time().time + 0.5 / 60.0;
        app.app().setScript({press});
        LevelManager* lm = app.levels();
        ASSERT_NE(lm, nullptr);
        for (int i = 0; i < 60 && lm->curStage != 1; ++i)
            app.frames(1);
        ASSERT_EQ(lm->curStage, 1);
        // Over the new stage's first 1.5 s (the confetti of a win lives 2.4 s).
        for (int frame = 0; frame < 90; ++frame) {
            const std::vector<std::uint8_t> drawn = app.redraw();
            layer.over = false;
            const std::vector<std::uint8_t> bare = app.redraw();
            layer.over = true;
            ASSERT_EQ(drawn.size(), bare.size());
            std::size_t differ = 0;
            for (std::size_t i = 0; i < drawn.size(); i += 4)
                differ += drawn[i] != bare[i] || drawn[i + 1] != bare[i + 1] || drawn[i + 2] != bare[i + 2];
            ASSERT_EQ(differ, 0u) << "pixels over the new stage in its frame " << frame;
            app.frames(1);
        }
        fs::remove_all(dir);
    }
}

// Level 41's bag (played as level 10) drifts into a fixed knife, whose twenty tears empty it within a few
// frames while their streams pour for most of a second. The player sees what happened before the fail card:
// where the knife went in (its cut on the bag's face), the bag emptying while the sand pours, then the bag
// still with the sand stopped, and only then the card.
TEST(FixedKnifeLoss, ReadsOnScreenBeforeTheFailCard) {
    const fs::path dir = tempDir("sb-look-");
    LookApp app;
    std::string error;
    // Level 41's stages played as level 10, in the first world's look (its brown bag) and without
    // the element hint that level 41 shows over the knife.
    const fs::path content = dir / "content";
    fs::copy(SANDBAG_CONTENT_DIR, content, fs::copy_options::recursive);
    std::ofstream(content / "resources" / "Config" / "Level10.json", std::ios::trunc)
        << R"({"type": "LevelConfig", "Stages": [{"Stage": "stages/level10_b", "MaxStabCount": 2},
                                                {"Stage": "stages/level10_d", "MaxStabCount": 2}]})";
    ASSERT_TRUE(app.open(dir / "data", error, 10, content)) << error;
    app.frames(2);
    SandbagController* bag = app.engine().world().findObjectOfType<SandbagController>();
    ASSERT_NE(bag, nullptr);
    const float full = bag->RemainingSandAmount;
    ASSERT_GT(full, 0.f);
    for (int i = 0; i < 10 * 60 && bag->RemainingSandAmount == full; ++i)
        app.frames(1);
    ASSERT_LT(bag->RemainingSandAmount, full) << "the bag never met the fixed knife";
    const int w = 540, h = 960;
    Camera* cam = Camera::main(app.engine());
    ASSERT_NE(cam, nullptr);
    auto count = [&](const std::vector<std::uint8_t>& px, int x0, int x1, int y0, int y1, auto&& is) {
        int n = 0;
        for (int y = std::max(0, y0); y <= std::min(h - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(w - 1, x1); ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
                n += is(px[i], px[i + 1], px[i + 2]);
            }
        return n;
    };
    // The cut: dark where the tears went in, on the sand-brown face of the bag.
    const GameObject* tear = nullptr;
    const Transform& bt = bag->transform();
    for (std::size_t i = 0; i < bt.childCount() && !tear; ++i)
        if (bt.child(i).gameObject().name() == "Tear") tear = &bt.child(i).gameObject();
    ASSERT_NE(tear, nullptr);
    const glm::vec3 in = cam->worldToScreenPoint(tear->transform().position());
    const int cx = static_cast<int>(in.x), cy = h - 1 - static_cast<int>(in.y);
    const auto dark = [](int r, int g, int b) { return r + g + b < 150; };
    EXPECT_GE(count(app.redraw(), cx - 16, cx + 16, cy - 6, cy + 6, dark), 10)
        << "no cut at " << cx << "," << cy;
    // The bag's drawn width across its middle (its brown), frame by frame until the card shows.
    const auto brown = [](int r, int g, int b) { return r < 170 && r > g && g > b && r - g < 70 && b < 110; };
    const int my = h - 1 - static_cast<int>(cam->worldToScreenPoint(bag->transform().position()).y);
    std::vector<int> widths;
    for (int i = 0; i < 10 * 60 && !shown(app.engine(), "FailedPanel"); ++i) {
        widths.push_back(count(app.redraw(), 0, w - 1, my, my, brown));
        app.frames(1);
    }
    ASSERT_TRUE(shown(app.engine(), "FailedPanel"));
    ASSERT_GT(widths.size(), 12u);
    const int start = widths.front(), end = widths.back();
    ASSERT_GT(start, end + 10) << "the bag is not seen to empty";
    // The emptying takes a readable time (a quarter of a second at least, to nine tenths of the
    // way)...
    std::size_t emptied = 0;
    while (emptied < widths.size() && widths[emptied] > end + (start - end) / 10)
        ++emptied;
    EXPECT_GE(emptied, 15u) << "the bag snaps empty: " << start << " -> "
                            << widths[std::min<std::size_t>(3, widths.size() - 1)];
    // ...and it is empty and still for a while before the card (a tenth of a second).
    std::size_t settled = widths.size() - 1;
    while (settled > 0 && std::abs(widths[settled - 1] - end) <= 2)
        --settled;
    EXPECT_GE(widths.size() - settled, 6u) << "the card comes as the bag empties";
    fs::remove_all(dir);
}

TEST(BucketArt, TheGoalLineSitsAtTheRequirementAndTheHeapFollowsTheFill) {
    const fs::path dir = tempDir("sb-look-bucket-");
    LookApp app;
    std::string error;
    ASSERT_TRUE(app.open(dir / "data", error)) << error;
    app.frames(40);
    LevelManager* lm = app.levels();
    ASSERT_NE(lm, nullptr);
    GameObject* stage = lm->activeStageObject.get();
    ASSERT_NE(stage, nullptr);
    GameObject* bucket = firstWithTag(*stage, TagName::Bucket);
    ASSERT_NE(bucket, nullptr);
    auto* controller = bucket->getComponent<BucketController>();
    ASSERT_NE(controller, nullptr);
    SkinnedMesh* sand = nullptr;
    for (std::size_t i = 0; i < bucket->transform().childCount(); ++i)
        if (auto* m = bucket->transform().child(i).gameObject().getComponent<SkinnedMesh>()) sand = m;
    ASSERT_NE(sand, nullptr);
    controller->setEnabled(false); // the test sets the fill itself
    Camera* cam = Camera::main(app.engine());
    const OrientedBox box = bucket->getComponent<BoxCollider>()->worldBox();
    const float bottom = box.center.y - std::abs(box.axis[1].y), height = 2.f * std::abs(box.axis[1].y);
    const int w = 540, h = 960;
    // The screen row (top first) of a height inside the bucket, 0..1 of its inside.
    auto rowAt = [&](float share) {
        const float wall = 0.05f * height;
        const glm::vec3 p{box.center.x, bottom + wall + (height - wall) * share,
                          box.center.z - std::abs(box.axis[2].z)};
        return h - 1 - static_cast<int>(cam->worldToScreenPoint(p).y);
    };
    const int x = static_cast<int>(cam->worldToScreenPoint(box.center).x);
    const Color goal = Color::rgb(0x263238), met = Color::rgb(0x35C759);
    for (float required : {30.f, 60.f, 85.f}) {
        SCOPED_TRACE("requirement " + std::to_string(required));
        controller->requiredFillRatio = required;
        sand->setBlendShapeWeight(0, 10.f);
        const std::vector<std::uint8_t> px = app.redraw();
        const std::vector<int> rows = rowsOf(px, w, h, x, goal);
        const int want = rowAt(required / 100.f);
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](int y) { return std::abs(y - want) <= 3; }))
            << "no goal line at row " << want;
        EXPECT_TRUE(rowsOf(px, w, h, x, met).empty());
    }
    // Met: the line is green where it was dark.
    controller->requiredFillRatio = 40.f;
    sand->setBlendShapeWeight(0, 45.f);
    app.redraw();
    const std::vector<std::uint8_t> full = app.redraw();
    const std::vector<int> green = rowsOf(full, w, h, x, met);
    EXPECT_TRUE(
        std::any_of(green.begin(), green.end(), [&](int y) { return std::abs(y - rowAt(0.4f)) <= 3; }));

    // The heap's top at the bucket's middle, for fills from a quarter to nearly full: lower on
    // the screen for less sand, and near where that much sand would stand if flat.
    controller->requiredFillRatio = 100.f;
    int last = h;
    for (float fill : {25.f, 50.f, 75.f, 95.f}) {
        SCOPED_TRACE("fill " + std::to_string(fill));
        sand->setBlendShapeWeight(0, fill);
        const std::vector<std::uint8_t> px = app.redraw();
        // The topmost sand-coloured pixel of the column, from above the bucket's floor.
        const int floorRow = rowAt(0.f);
        int top = floorRow;
        for (int y = floorRow; y > rowAt(1.f) - 2; --y) {
            const std::uint8_t* q = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            const bool sandy = q[0] > 190 && q[1] > 150 && q[2] < 170 && q[0] > q[2] + 40;
            if (sandy) top = y;
        }
        EXPECT_LT(top, last) << "the heap did not rise";
        EXPECT_NEAR(top, rowAt(fill / 100.f), 0.3f * (floorRow - rowAt(1.f)));
        last = top;
    }
    fs::remove_all(dir);
}

// Relative luminance of a pixel of a frame read back (rows top first, 540 x 960 RGBA).
double pixelLuminance(const std::vector<std::uint8_t>& px, int x, int y) {
    const std::uint8_t* q = &px[(static_cast<std::size_t>(y) * 540 + x) * 4];
    return 0.2126 * q[0] / 255.0 + 0.7152 * q[1] / 255.0 + 0.0722 * q[2] / 255.0;
}

// The completed card pops in: a few frames after it shows it is drawn narrower and fainter than
// once it has settled (it grows from 70 % past its size and back), and a tap while it grows draws
// it whole at once. Measured along the screen's middle row, where the card is lighter than the
// dimmed screen at its sides.
TEST(Effects, TheCardPopsInAndATapEndsThePop) {
    const fs::path dir = tempDir("sb-look-pop-");
    LookApp app;
    std::string error;
    ASSERT_TRUE(app.open(dir / "data", error)) << error;
    app.frames(40);
    GameObject* canvas = app.engine().world().find("UICanvas");
    ASSERT_NE(canvas, nullptr);
    Transform* found = canvas->transform().find("CompletedFinishPanel");
    ASSERT_NE(found, nullptr);
    GameObject* panel = &found->gameObject();
    struct Extent {
        int width = 0;
        double light = 0.0; // the card's median luminance on the row
    };
    auto measure = [&] {
        const std::vector<std::uint8_t> px = app.redraw();
        const int row = 480;
        double side = 0.0;
        for (int x = 0; x < 30; ++x)
            side = std::max({side, pixelLuminance(px, x, row), pixelLuminance(px, 539 - x, row)});
        int left = -1, right = -1;
        std::vector<double> card;
        for (int x = 0; x < 540; ++x)
            if (pixelLuminance(px, x, row) > side + 0.1) {
                if (left < 0) left = x;
                right = x;
                card.push_back(pixelLuminance(px, x, row));
            }
        Extent e;
        if (left < 0) return e;
        std::nth_element(card.begin(), card.begin() + static_cast<long>(card.size() / 2), card.end());
        e.width = right - left + 1;
        e.light = card[card.size() / 2];
        return e;
    };
    panel->setActive(true);
    app.frames(3);
    const Extent early = measure();
    app.frames(40);
    const Extent settled = measure();
    ASSERT_TRUE(panel->activeSelf());
    EXPECT_NEAR(settled.width, 440, 12) << "the settled card is not its own width";
    EXPECT_LT(early.width, settled.width - 20) << "the card did not grow in";
    EXPECT_LT(early.light, settled.light - 0.05) << "the card did not fade in";

    // Shown again: a tap while it pops ends the pop.
    panel->setActive(false);
    app.frames(5);
    panel->setActive(true);
    app.frames(2);
    EXPECT_LT(measure().width, settled.width - 20) << "the card did not pop again";
    app.tap({10.f, 480.f}); // on the dimmed screen beside the card
    app.frames(1);
    const Extent skipped = measure();
    EXPECT_NEAR(skipped.width, settled.width, 3) << "a tap did not end the pop";
    EXPECT_NEAR(skipped.light, settled.light, 0.02);
    fs::remove_all(dir);
}

// A tear opens with a spark and a spray of sand around the slit; a tap ends it at once, and the
// slit itself stays drawn.
TEST(Effects, ATapEndsTheTearBurst) {
    const fs::path dir = tempDir("sb-look-burst-");
    LookApp app;
    std::string error;
    ASSERT_TRUE(app.open(dir / "data", error)) << error;
    app.frames(40);
    app.tap({100.f, 330.f}); // on the ground (no button there): the tutorial's hand goes away
    app.frames(20);
    LevelManager* lm = app.levels();
    ASSERT_NE(lm, nullptr);
    GameObject* bag =
        lm->activeStageObject ? firstWithTag(*lm->activeStageObject, TagName::Sandbag) : nullptr;
    ASSERT_NE(bag, nullptr);
    Camera* cam = Camera::main(app.engine());
    ASSERT_NE(cam, nullptr);
    // On the bag's lower front, in front of its face (a slit inside the bag would hide its burst).
    const glm::vec3 at = bag->transform().position() + glm::vec3(-0.2f, -0.8f, -0.6f);
    const glm::vec3 s = cam->worldToScreenPoint(at);
    const int cx = static_cast<int>(s.x), cy = 959 - static_cast<int>(s.y);
    ASSERT_TRUE(cx > 40 && cx < 500 && cy > 40 && cy < 920);
    // Pixels of the square around the slit that differ between two frames.
    auto changed = [&](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        int n = 0;
        for (int y = cy - 40; y <= cy + 40; ++y)
            for (int x = cx - 40; x <= cx + 40; ++x)
                n += std::abs(pixelLuminance(a, x, y) - pixelLuminance(b, x, y)) > 0.08;
        return n;
    };
    const std::vector<std::uint8_t> before = app.redraw();
    GameObject& slit = app.engine().world().createObject(std::string(ObjectName::Slit), &bag->transform());
    slit.transform().setPosition(at);
    app.frames(1);
    const std::vector<std::uint8_t> bursting = app.redraw();
    app.tap({100.f, 330.f});
    app.frames(1);
    const std::vector<std::uint8_t> skipped = app.redraw();
    app.frames(40); // long past the burst's 0.45 s
    const std::vector<std::uint8_t> after = app.redraw();
    EXPECT_GT(changed(before, after), 0) << "the slit is not drawn";
    EXPECT_GT(changed(bursting, after), changed(before, after) / 2 + 30) << "no burst around the slit";
    EXPECT_LT(changed(skipped, after), 10) << "a tap did not end the burst";
    fs::remove_all(dir);
}

// "UICanvas/StorePanel" of "UICanvas/StorePanel/Knife/...": a canvas and its element.
std::string topLevel(const std::string& path) {
    const auto a = path.find('/');
    if (a == std::string::npos) return path;
    return path.substr(0, path.find('/', a + 1));
}

double channel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(double r, double g, double b) {
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

// The first screen, the store (and its answer to a knife it cannot sell) and the settings at the
// reference size and two phone sizes: every HUD element on the first screen lies inside the view,
// and every text shown reads at 4.5:1 against the pixels drawn behind it.
TEST(LookScreens, TextsReadAndTheHudStaysOnScreenAtPhoneSizes) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = tempDir("sb-look-screens-");
    const char* screens[] = {"first", "store", "refused", "settings"};
    {
        std::ofstream script(dir / "screens.jsonl");
        script << R"({"frame": 50, "screenshot": "first.png"})"
                  "\n"
               << R"({"frame": 50, "dump_ui": "first.jsonl"})"
                  "\n"
               << R"({"frame": 52, "press": "StoreButton"})"
                  "\n"
               << R"({"frame": 80, "screenshot": "store.png"})"
                  "\n"
               << R"({"frame": 80, "dump_ui": "store.jsonl"})"
                  "\n"
               << R"({"frame": 82, "press": "0"})"
                  "\n"
               << R"({"frame": 88, "screenshot": "refused.png"})"
                  "\n"
               << R"({"frame": 88, "dump_ui": "refused.jsonl"})"
                  "\n"
               << R"({"frame": 90, "press": "StoreTab/CloseButton"})"
                  "\n"
               << R"({"frame": 100, "press": "SettingsButton"})"
                  "\n"
               << R"({"frame": 130, "screenshot": "settings.png"})"
                  "\n"
               << R"({"frame": 130, "dump_ui": "settings.jsonl"})"
                  "\n"
               << R"({"frame": 131, "quit": true})"
                  "\n";
    }
    for (const char* size : {"540x960", "1080x2340", "1170x2532"}) {
        SCOPED_TRACE(size);
        const fs::path out = dir / size;
        fs::create_directories(out);
        const std::string cmd =
            "cd '" + out.string() + "' && ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -f '" +
            (out / "Xauthority").string() + "' -n " + std::to_string(100 + std::random_device{}() % 20000) +
            " -s '-screen 0 " + size + "x24' '" + SANDBAG_EXE +
            "' --headless --scene Main --ads nofill --quiet --window " + size + " --data-dir '" +
            (out / "data").string() + "' --script '" + (dir / "screens.jsonl").string() + "' >out.txt 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << std::ifstream(out / "out.txt").rdbuf();
        for (const char* screen : screens) {
            SCOPED_TRACE(screen);
            Picture p;
            ASSERT_TRUE(readPng(out / (std::string(screen) + ".png"), p));
            std::ifstream dump(out / (std::string(screen) + ".jsonl"));
            std::string line;
            int texts = 0;
            while (std::getline(dump, line)) {
                const auto j = nlohmann::json::parse(line, nullptr, false);
                if (j.is_discarded() || !j.value("active", false)) continue;
                const auto& rc = j["rect"];
                const double x = rc[0], y = rc[1], rw = rc[2], rh = rc[3];
                const bool inside = x >= -1 && y >= -1 && x + rw <= p.width + 1 && y + rh <= p.height + 1;
                const std::string path = j.value("path", "");
                if (std::string(screen) == "first" && j.value("kind", "") != "none" && rw > 0 && rh > 0) {
                    EXPECT_TRUE(inside) << path << " lies outside the view";
                }
                if (j.value("kind", "") != "text" || j.value("text", "").empty() || !inside) continue;
                // A text under a panel of another part of the screen (the HUD under the store)
                // is hidden: what a press at its centre lands on belongs to something else.
                const std::string hit = j.value("hit", "");
                if (!hit.empty() && topLevel(hit) != topLevel(path)) continue;
                const auto& col = j["color"];
                if (col[3].get<double>() < 0.5) continue;
                // The background: the rectangle's pixels unlike the text's colour, by median
                // luminance.
                const double tl = luminance(col[0], col[1], col[2]);
                std::vector<double> bg;
                const int x0 = std::max(0, static_cast<int>(x)),
                          x1 = std::min(p.width - 1, static_cast<int>(x + rw));
                const int top = p.height - static_cast<int>(y + rh),
                          bottom = p.height - 1 - static_cast<int>(y);
                for (int py = std::max(0, top); py <= std::min(p.height - 1, bottom); ++py)
                    for (int px = x0; px <= x1; ++px) {
                        const std::uint8_t* q = p.at(px, py);
                        const double l = luminance(q[0] / 255.0, q[1] / 255.0, q[2] / 255.0);
                        if (std::abs(l - tl) > 0.08) bg.push_back(l);
                    }
                if (bg.size() < 20) continue; // the text fills its box: nothing behind to measure
                std::nth_element(bg.begin(), bg.begin() + static_cast<long>(bg.size() / 2), bg.end());
                const double bl = bg[bg.size() / 2];
                const double ratio = (std::max(tl, bl) + 0.05) / (std::min(tl, bl) + 0.05);
                EXPECT_GE(ratio, 4.5)
                    << path << " \"" << j.value("text", "") << "\" reads at " << ratio << ":1";
                ++texts;
            }
            EXPECT_GT(texts, 0) << "no texts measured";
        }
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace sb
