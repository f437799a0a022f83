/*
 * Polls the content folder and, on a change, swaps the level in play for one read from the new
 * files. frame() counts frames and calls scan(), which compares a snapshot of the folder with the
 * previous one; a difference leads to reload(). That loads the level's record twice, first into
 * separate resources as a test, then into the engine's own, and only a second success replaces the
 * active record. Either outcome of those loads sets or clears error_, from which showError()
 * rebuilds the plate on screen.
 */
#include "app/ContentWatch.h"

#include "core/LevelManager.h"
#include "core/LevelRecords.h"
#include "platform/content/Resources.h"
#include "platform/engine/Engine.h"
#include "platform/log/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

#include <string_view>
#include <system_error>
#include <vector>

namespace sb {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kContentPrefix = "CONTENT: ";
constexpr std::size_t kLineChars = 52; // what fits the plate at the message's size
constexpr float kLineHeight = 22.f;

// The message in lines that fit the plate, broken after a '/', a space or a ':' where possible.
std::vector<std::string> wrap(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (text.size() - from > kLineChars) {
        std::size_t cut = text.find_last_of("/ :", from + kLineChars - 1);
        // A break in the first half of the line, before it, or none at all is ignored and the line
        // is filled instead. With from at 0, a last space at index 40 gives a line of 41
        // characters, the space included; a last space at 20 gives 52.
        cut = cut == std::string::npos || cut < from + kLineChars / 2 ? from + kLineChars : cut + 1;
        out.push_back(text.substr(from, cut - from));
        from = cut;
    }
    out.push_back(text.substr(from));
    return out;
}

GameObject& element(Engine& engine, const std::string& name, Transform& parent, glm::vec2 anchorMin,
                    glm::vec2 anchorMax, glm::vec2 pivot, glm::vec2 position, glm::vec2 size) {
    GameObject& go = engine.world().createObject(name, &parent);
    auto& rt = go.addComponent<RectTransform>();
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.pivot = pivot;
    rt.anchoredPosition = position;
    rt.sizeDelta = size;
    return go;
}

} // namespace

ContentWatch::ContentWatch(fs::path contentDir) : dir_(std::move(contentDir)) {
    // The first snapshot is the baseline: files already there at the start do not count as a
    // change.
    scan();
}

bool ContentWatch::scan() {
    decltype(files_) now;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir_, ec), end; it != end && !ec; it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc)) continue;
        const auto time = it->last_write_time(fileEc);
        const auto size = it->file_size(fileEc);
        if (!fileEc) now[it->path()] = {time, size};
    }
    const bool changed = now != files_;
    // Stored even when the reload that follows fails, so a broken file is tried once, and again
    // only after the next change on disk.
    files_ = std::move(now);
    return changed;
}

void ContentWatch::frame(Engine& engine) {
    // The scan runs on frames 30, 60, 90 and so on; other frames stop at the modulo test without
    // touching the disk.
    if (++frames_ % kScanFrames != 0 || !scan()) return;
    reload(engine);
}

bool ContentWatch::reload(Engine& engine) {
    auto* levels = engine.world().findObjectOfType<LevelManager>(true);
    if (!levels || !levels->ActiveLevelConfig) return false; // no level in play yet: nothing to reload
    const std::string path = levelRecordPath(levels->curRecord);
    const std::string file = "resources/" + path + ".json";

    // The trial load: resources of its own, so that a broken file leaves the game's untouched.
    // Problems of loads nested in others reach only that load's log.
    std::vector<std::string> problems;
    // Declared after problems, so it is destroyed before the list its subscriber holds by
    // reference.
    Log trialLog;
    trialLog.subscribe([&problems](const LogMessage& m) {
        if (m.message.starts_with(kContentPrefix))
            problems.push_back(m.message.substr(kContentPrefix.size()));
    });
    Resources trial(engine.registry(), trialLog);
    trial.setContentDir(engine.resources().contentDir());
    ContentErrors errors;
    LoadContext ctx;
    ctx.resources = &trial;
    ctx.registry = &engine.registry();
    ctx.file = file;
    ctx.errors = &errors;
    const auto config = trial.load<LevelConfig>(path, &ctx);
    for (const ContentError& e : errors)
        problems.insert(problems.begin(), e.text());
    const auto stage = static_cast<std::size_t>(levels->curStage);
    if (problems.empty() && !config) problems.push_back(file + "#/: did not load");
    // Each check runs only while no problem is known, which guarantees that config is not null
    // here. curStage counts from 0 and the message from 1: curStage 3 with 3 stages reports stage
    // 4.
    if (problems.empty() && stage >= config->Stages.size())
        problems.push_back(file + "#/Stages: " + std::to_string(config->Stages.size()) +
                           " stages, the stage in play is stage " + std::to_string(stage + 1));
    if (problems.empty() && !config->Stages[stage].Stage)
        problems.push_back(file + "#/Stages/" + std::to_string(stage) + "/Stage: no template");

    if (problems.empty()) {
        // The game's own resources forget everything, so that later loads (the next stage, the
        // next level) read the new files too.
        engine.resources().clearCache();
        const auto fresh = engine.resources().load<LevelConfig>(path);
        // The trial's conditions are tested again, because this load reads the disk a second time
        // and a file may have been saved in between.
        if (fresh && stage < fresh->Stages.size() && fresh->Stages[stage].Stage) {
            retired_ = levels->ActiveLevelConfig;
            levels->ActiveLevelConfig = fresh;
            levels->LoadStage(levels->curStage, nullptr, false);
            ++reloads_;
            error_.clear();
            engine.log().info("WATCH: reloaded level " + std::to_string(levels->curLevel) + " stage " +
                              std::to_string(stage + 1));
            showError(engine);
            return true;
        }
        problems.push_back(file + "#/: changed while it was reloaded");
    }
    // The list is never empty here: a clean trial either returned above or added its own problem.
    error_ = problems.front();
    engine.log().error("WATCH: the stage in play is kept; " + error_);
    showError(engine);
    return false;
}

// A plate along the top of the screen over everything else, with the problem in white.
void ContentWatch::showError(Engine& engine) {
    // The old plate goes before error_ is looked at, so a clean reload removes it and repeated
    // failures do not stack plates.
    if (GameObject* old = overlay_.get()) engine.world().destroy(*old);
    overlay_ = ObjRef();
    if (error_.empty()) return;
    GameObject& root = engine.world().createObject("ContentErrorCanvas");
    root.addComponent<Canvas>().sortingOrder = 1000;
    overlay_ = ObjRef(root);
    const auto lines = wrap(error_);
    // One row more than the lines, for the title in row 0, plus 8 above and 8 below: two lines
    // give 3 * 22 + 16 = 82.
    const float height = kLineHeight * static_cast<float>(lines.size() + 1) + 16.f;
    GameObject& plate = element(engine, "ContentErrorPlate", root.transform(), {0.f, 1.f}, {1.f, 1.f},
                                {0.5f, 1.f}, {0.f, -8.f}, {-16.f, height});
    auto& image = plate.addComponent<Image>();
    image.color = Color{0.45f, 0.04f, 0.04f, 0.94f};
    image.raycastTarget = false; // the game under it stays playable
    auto line = [&](const std::string& name, const std::string& text, std::size_t row, const char* font) {
        GameObject& go = element(engine, name, plate.transform(), {0.f, 1.f}, {1.f, 1.f}, {0.5f, 1.f},
                                 {0.f, -8.f - kLineHeight * static_cast<float>(row)}, {-20.f, kLineHeight});
        auto& t = go.addComponent<Text>();
        t.text = text;
        t.fontSize = 16;
        t.font = font;
        t.alignment = TextAlign::Left;
    };
    line("ContentErrorTitle", "Content error: the stage in play is kept", 0, "DejaVuSans-Bold");
    for (std::size_t i = 0; i < lines.size(); ++i)
        line("ContentErrorLine" + std::to_string(i + 1), lines[i], i + 1, "DejaVuSans");
}

} // namespace sb
