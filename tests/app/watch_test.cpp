#include "../support/TempDir.h"
#include "app/ContentWatch.h"
#include "app/GameApp.h"
#include "core/LevelManager.h"
#include "platform/ui/Text.h"
#include "play/BucketController.h"

#include <cctype>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

using namespace sb;
namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the file and moves its time on, so the change is seen even within one clock tick.
void writeText(const fs::path& file, const std::string& text) {
    static int bump = 0;
    if (fs::is_fifo(file)) fs::remove(file); // opening it to write would wait for a reader

    std::ofstream(file, std::ios::trunc) << text;
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(++bump));
}

std::vector<float> requirements(Engine& e) {
    std::vector<float> out;
    auto* levels = e.world().findObjectOfType<LevelManager>(true);
    if (GameObject* stage = levels ? levels->activeStageObject.get() : nullptr)
        for (const BucketController* b : stage->getComponentsInChildren<BucketController>(true))
            out.push_back(b->requiredFillRatio);
    return out;
}

std::string overlayText(Engine& e) {
    std::string out;
    if (GameObject* root = e.world().find("ContentErrorCanvas"))
        for (const Text* t : root->getComponentsInChildren<Text>(true))
            out += t->text;
    return out;
}

// A designer edits the template of the stage in play (level 3, stage 2), breaks it twice, and
// mends it: each clean edit is played at once on the same level and stage; each broken one is
// shown on screen with its file and pointer while the stage in play goes on.
// `text` with every `"requiredFillRatio": NUMBER` replaced by `replacement`; how many were found
// goes to `count`. Plain scanning: GCC 12 warns inside <regex> in the sanitizer build.
std::string replaceRequirements(const std::string& text, const std::string& replacement,
                                int* count = nullptr) {
    const std::string key = "\"requiredFillRatio\":";
    std::string out;
    std::size_t from = 0;
    int n = 0;
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, from)) {
        std::size_t end = at + key.size();
        while (end < text.size() && text[end] == ' ')
            ++end;
        const std::size_t digits = end;
        while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
            ++end;
        if (end == digits) {
            out.append(text, from, end - from);
        } else {
            out.append(text, from, at - from);
            out += replacement;
            ++n;
        }
        from = end;
    }
    out.append(text, from, std::string::npos);
    if (count) *count = n;
    return out;
}

TEST(ContentWatch, ReloadsTheStageInPlayAndKeepsItWhenTheFilesBreak) {
    test::TempDir dir;
    const fs::path content = dir / "content";
    fs::copy(SANDBAG_DEFAULT_CONTENT_DIR, content, fs::copy_options::recursive);
    const auto record = nlohmann::json::parse(readText(content / "resources/Config/Level3.json"));
    const std::string templ = record["Stages"][1]["Stage"].get<std::string>();
    const fs::path file = content / "templates" / (templ + ".json");
    const std::string original = readText(file);
    int found = 0;
    replaceRequirements(original, "", &found);
    ASSERT_GT(found, 0) << file;

    RunOptions o;
    o.headless = true;
    o.quiet = true;
    o.contentDir = content;
    o.firstScene = "Main";
    o.startLevel = 3;
    o.adsProfile = "nofill";
    o.watch = true;
    GameApp app(o);
    std::string error;
    ASSERT_TRUE(app.boot(error)) << error;
    ASSERT_NE(app.watch(), nullptr);
    Engine& e = app.engine();
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i)
            app.frame(Engine::kHeadlessStep);
    };
    frames(10);
    auto* levels = e.world().findObjectOfType<LevelManager>(true);
    ASSERT_NE(levels, nullptr);
    levels->LoadStage(1, nullptr, false);
    frames(5);
    GameObject* before = levels->activeStageObject.get();
    ASSERT_NE(before, nullptr);

    // A clean edit: the stage comes back with the new requirement, level and stage kept.
    writeText(file, replaceRequirements(original, "\"requiredFillRatio\": 77"));
    frames(ContentWatch::kScanFrames + 3);
    EXPECT_EQ(app.watch()->reloads(), 1);
    EXPECT_EQ(app.watch()->error(), "");
    EXPECT_EQ(levels->curLevel, 3);
    EXPECT_EQ(levels->curStage, 1);
    GameObject* reloaded = levels->activeStageObject.get();
    EXPECT_NE(reloaded, before);
    const auto now = requirements(e);
    ASSERT_FALSE(now.empty());
    for (float r : now)
        EXPECT_EQ(r, 77.f);

    struct Break {
        const char* what;
        std::string text;
        const char* expected; // part of the line shown
        bool fifo = false;    // the file becomes a FIFO (reading it would wait forever)
    };
    const Break breaks[] = {
        {"a field of the wrong type", replaceRequirements(original, "\"requiredFillRatio\": \"lots\""),
         "requiredFillRatio"},
        {"a file that is not JSON", original.substr(0, original.size() / 2), ""},
        {"a FIFO", "", "not a regular file (a FIFO)", true},
        {"a file of 9 MiB", original + std::string(std::size_t{9} << 20, ' '), "larger than 8 MiB"},
    };
    for (const Break& b : breaks) {
        SCOPED_TRACE(b.what);
        if (b.fifo) {
            fs::remove(file);
            ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        } else {
            writeText(file, b.text);
        }
        frames(ContentWatch::kScanFrames + 3);
        const std::string line = app.watch()->error();
        EXPECT_NE(line.find("templates/" + templ + ".json#/"), std::string::npos) << line;
        EXPECT_NE(line.find(b.expected), std::string::npos) << line;
        // On screen, and the stage in play untouched and running.
        EXPECT_NE(overlayText(e).find(line.substr(0, 20)), std::string::npos) << overlayText(e);
        EXPECT_EQ(levels->activeStageObject.get(), reloaded);
        EXPECT_TRUE(reloaded->activeInHierarchy());
        EXPECT_EQ(requirements(e), now);
        // The trial load's problems stay out of the game's log: the run still ends with 0.
        EXPECT_EQ(app.summary().contentErrors, 0u);
        const double t = e.time().time;
        frames(10);
        EXPECT_GT(e.time().time, t);
        EXPECT_EQ(levels->activeStageObject.get(), reloaded);
    }
    EXPECT_EQ(app.watch()->reloads(), 1);

    // Mended: the original stage is back and the message is gone.
    writeText(file, original);
    frames(ContentWatch::kScanFrames + 3);
    EXPECT_EQ(app.watch()->reloads(), 2);
    EXPECT_EQ(app.watch()->error(), "");
    EXPECT_EQ(overlayText(e), "");
    EXPECT_EQ(levels->curStage, 1);
    for (float r : requirements(e))
        EXPECT_NE(r, 77.f);
}

} // namespace
