/*
 * Loads the scenes, templates and records of a content folder through an Engine and reports what
 * is wrong with them as sorted texts without duplicates. checkContent builds a Checker and calls
 * run(), which walks the folder, loads by kind, then applies the rules for levels and settings.
 * Problems come in by three routes: the error list of a load, log lines with the content prefix,
 * and the sink for binding errors. They all end in one set, which run() copies into the result
 * last, after the loads that feed it.
 */
#include "ContentCheck.h"

#include "app/GameTypes.h"
#include "core/LevelConfig.h"
#include "core/LevelRecords.h"
#include "core/TagName.h"
#include "platform/engine/Engine.h"
#include "platform/ui/MethodBinding.h"
#include "play/BonusKinds.h"
#include "play/BucketController.h"

#include <algorithm>
#include <exception>
#include <set>
#include <string_view>

namespace sb {

namespace fs = std::filesystem;

namespace {

// Upper bound for checkLevels: a level with 5 stages is reported, yet its five stages are still
// looked at one by one.
constexpr std::size_t kMaxStages = 4;
// Marks the log lines that are content problems. It is cut off before storing, so that a logged
// text can coincide with the same one from an error list and be kept once.
constexpr std::string_view kContentPrefix = "CONTENT: ";

// A bonus stage pays for candies knocked away; candies are the objects tagged "seker".
bool hasTag(const GameObject& o, std::string_view tag) {
    // The object itself is tested before its children, so a tag on the template's root counts too.
    // The search goes depth first and ends at the first match.
    if (o.compareTag(tag)) return true;
    for (std::size_t i = 0; i < o.transform().childCount(); ++i)
        if (hasTag(o.transform().child(i).gameObject(), tag)) return true;
    return false;
}

// What a bonus stage of its kind lacks, or empty (docs/content.md, "Bonus stages").
std::string bonusProblem(const StageConfig& stage) {
    // Dereferences the template, so the stage must have one; checkLevels tests that before it
    // calls here.
    const GameObject& root = stage.Stage.get()->root();
    const std::string name = "'" + stage.Stage.path + "'";
    switch (stage.BonusKind) {
    case StageBonus::Candy:
        return hasTag(root, TagName::Candy)
                   ? ""
                   : "a bonus stage needs candies: " + name + " has no object tagged \"seker\"";
    case StageBonus::Coins: {
        const auto coins = root.getComponentsInChildren<BonusCoin>(true);
        // The component and the tag are looked for separately, and a stage lacking either one is
        // refused.
        return !coins.empty() && hasTag(root, TagName::Coin)
                   ? ""
                   : "a \"Coins\" bonus stage needs coins: " + name +
                         " has no props/Coin (tag \"coin\", BonusCoin)";
    }
    case StageBonus::Multiplier: {
        const auto plates = root.getComponentsInChildren<BonusMultiplier>(true);
        const auto buckets = root.getComponentsInChildren<BucketController>(true);
        // Counts buckets that have a plate, not plates: two plates on one bucket add 1. With three
        // buckets of which two have plates, 2 differs from 3 and the message reads "3 buckets, 2
        // with a multiplier".
        std::size_t withPlate = 0;
        bool pays = false;
        for (const BucketController* b : buckets) {
            // Matched by address, so a plate whose bucket is null or lies outside this template
            // counts for none of these buckets.
            const bool has = std::any_of(plates.begin(), plates.end(),
                                         [&](const BonusMultiplier* m) { return m->theBucket() == b; });
            withPlate += has ? 1 : 0;
        }
        // One factor above 1 is enough; the other plates may stay at x1 or below.
        for (const BonusMultiplier* m : plates)
            pays = pays || m->factor > 1;
        if (buckets.size() < 2 || withPlate != buckets.size() || !pays)
            return "a \"Multiplier\" bonus stage needs two buckets or more, each with a BonusMultiplier, one "
                   "of "
                   "them over x1: " +
                   name + " has " + std::to_string(buckets.size()) + " buckets, " +
                   std::to_string(withPlate) + " with a multiplier";
        return "";
    }
    }
    // Reached when BonusKind holds a value that none of the cases names; such a stage is not
    // reported here.
    return "";
}

// What is wrong with a stage's element hint, or empty (docs/content.md, "Element hints").
std::string hintProblem(const StageConfig& stage) {
    const StageHint& h = stage.Hint;
    // All three fields empty means the stage has no hint, which is allowed. A Target on its own
    // goes on to the next test and is reported, since it is optional but cannot stand alone.
    if (h.Element.empty() && h.Text.empty() && h.Target.empty()) return "";
    if (h.Element.empty() || h.Text.empty()) return "a hint needs an Element and a Text";
    if (h.Element.find(',') != std::string::npos)
        return "a hint's Element cannot hold ',': '" + h.Element + "'";
    // The path is looked up from the template's root, so this too needs a stage with a template.
    if (!h.Target.empty() && !stage.Stage.get()->root().transform().find(h.Target))
        return "the hint's Target '" + h.Target + "' is no object of '" + stage.Stage.path + "'";
    return "";
}

// Owns the engine and the hooks that catch its problems for one check. The set is not cleared
// between runs, so a second run() would still hold the findings of the first.
class Checker {
public:
    explicit Checker(const fs::path& dir) : engine_({dir, ""}) {
        registerAllTypes(engine_.registry());
        // Loads that run inside others (or that the game makes on its own) only reach the log.
        logSub_ = engine_.log().subscribe([this](const LogMessage& m) {
            if (m.message.starts_with(kContentPrefix))
                problems_.insert(m.message.substr(kContentPrefix.size()));
        });
        // The sink keeps a plain pointer to the member, so errors pile up there during the loads
        // and run() merges them afterwards.
        engine_.classState<BindingProblemSink>().errors = &bindingErrors_;
    }
    // Both hooks point into this object. engine_ is declared first and so destroyed last, after
    // the lists; unhooking here keeps its teardown from writing to members already gone.
    ~Checker() {
        engine_.classState<BindingProblemSink>().errors = nullptr;
        engine_.log().unsubscribe(logSub_);
    }
    // A copy would leave the log callback and the sink pointing at the object they were set up
    // for.
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    ContentCheckResult run() {
        ContentCheckResult result;
        result.filesChecked = checkFolders();
        for (const std::string& name : res().listScenes()) {
            // Wrapped per file, so that one scene that throws does not keep the following ones
            // from being loaded.
            guarded("scenes/" + name + ".json", [&] {
                ContentErrors errors;
                res().loadScene(name, &errors);
                add(errors);
            });
        }
        for (const std::string& path : res().listTemplates()) {
            const std::string file = "templates/" + path + ".json";
            guarded(file,
                    [&] { withContext(file, [&](LoadContext& ctx) { res().loadTemplate(path, &ctx); }); });
        }
        for (const std::string& path : res().listRecords("")) {
            guarded("resources/" + path + ".json", [&] { checkRecord(path); });
        }
        // Levels and settings may have been loaded by the loop above already; a problem reported
        // twice with the same text is still listed once. An exception in here ends the walk over
        // the remaining levels, as one guard covers them all.
        guarded("resources/Config", [&] { checkLevels(); });
        guarded("resources/TarnwickSettings.json", [&] { checkSettings(); });
        // Must follow the last load, or binding errors raised later would be missing from the
        // result.
        add(bindingErrors_);
        result.problems.assign(problems_.begin(), problems_.end());
        return result;
    }

private:
    Resources& res() { return engine_.resources(); }

    void add(const ContentError& e) { problems_.insert(e.text()); }
    void add(const ContentErrors& errors) {
        for (const auto& e : errors)
            add(e);
    }

    // A load inside a context collects its problems in a list instead of logging them.
    template <class F>
    void withContext(const std::string& file, F&& load) {
        // The list is merged after load returns; if load throws, guarded adds the exception's text
        // instead.
        ContentErrors errors;
        LoadContext ctx;
        ctx.resources = &res();
        ctx.registry = &engine_.registry();
        ctx.file = file;
        ctx.errors = &errors;
        load(ctx);
        add(errors);
    }

    // A loader that throws is a fault of the engine, but the data that made it throw is named.
    template <class F>
    void guarded(const std::string& file, F&& body) {
        try {
            body();
        } catch (const std::exception& ex) {
            add({file, "", std::string("loading it threw: ") + ex.what()});
        }
    }

    // Every JSON file counts; those outside the three folders are never loaded by the game.
    std::size_t checkFolders() {
        std::size_t count = 0;
        const fs::path& dir = res().contentDir();
        std::error_code ec;
        // The error_code forms report an unreadable folder through ec instead of throwing, which
        // matters because run() calls this outside guarded. An error ends the walk, and the count
        // so far is returned.
        for (fs::recursive_directory_iterator it(dir, ec), end; it != end && !ec; it.increment(ec)) {
            if (!it->is_regular_file(ec) || it->path().extension() != ".json") continue;
            // Counted before the folder test, so a misplaced file is part of filesChecked as well.
            ++count;
            const fs::path rel = fs::relative(it->path(), dir, ec);
            // The first part of the relative path: "scenes" for scenes/a.json, but "a.json" for a
            // file directly in the content folder, which is therefore reported. An empty path has
            // no first part to dereference.
            const std::string top = rel.begin() == rel.end() ? std::string() : rel.begin()->string();
            if (top != "scenes" && top != "templates" && top != "resources") {
                add({rel.generic_string(), "",
                     "not in scenes/, templates/ or resources/, so the game never loads it"});
            }
        }
        if (ec) add({dir.string(), "", "cannot read the content folder: " + ec.message()});
        return count;
    }

    void checkRecord(const std::string& path) {
        const std::string file = "resources/" + path + ".json";
        const std::string typeName = res().recordTypeName(path);
        if (typeName.empty()) {
            // Unreadable, not an object or without a type: the loader tells which, whatever type
            // it is asked for, since it checks the file before the type.
            withContext(file, [&](LoadContext& ctx) { res().load<LevelConfig>(path, &ctx); });
            return;
        }
        const TypeInfo* type = engine_.registry().find(typeName);
        // Components are registered in the same place, so a known name is not enough: the type
        // must also be one that can be made as a plain struct.
        if (!type || type->isComponent || !type->makeStruct) {
            add({file, "/type", "'" + typeName + "' is not a registered record type"});
            return;
        }
        withContext(file, [&](LoadContext& ctx) { res().loadRecord(type->type, path, &ctx); });
    }

    void checkLevels() {
        // The game plays as many records as the content holds: a gap among them is a level lost.
        const int records = countLevelRecords(res().contentDir());
        if (records == 0)
            add({"resources/Config/Level1.json", "", "missing: the content has no level records"});
        for (int n = 1; n <= records; ++n) {
            const std::string path = levelRecordPath(n);
            const std::string file = "resources/" + path + ".json";
            // Tested before loading, so a gap gives this one message and the walk goes on. With a
            // count of 3 and no file for level 2, levels 1 and 3 are still checked.
            if (!fs::exists(res().contentDir() / file)) {
                add({file, "", "missing: the content has level records 1 to " + std::to_string(records)});
                continue;
            }
            std::shared_ptr<const LevelConfig> level;
            withContext(file, [&](LoadContext& ctx) { level = res().load<LevelConfig>(path, &ctx); });
            if (!level) continue; // its problems are listed already
            const std::size_t count = level->Stages.size();
            if (count < 1 || count > kMaxStages) {
                add({file, "/Stages",
                     "a level has 1 to " + std::to_string(kMaxStages) + " stages, found " +
                         std::to_string(count)});
            }
            for (std::size_t i = 0; i < count; ++i) {
                const StageConfig& stage = level->Stages[i];
                if (!stage.Stage) {
                    // Stage indices in these paths start at 0: the third stage is /Stages/2.
                    add({file, "/Stages/" + std::to_string(i) + "/Stage", "a stage needs a template"});
                } else if (const std::string why = stage.IsBonus ? bonusProblem(stage) : ""; !why.empty()) {
                    // Whether the sand can reach each candy or coin takes play: the bot and the
                    // stored scripts' test see to that.
                    add({file, "/Stages/" + std::to_string(i) + "/IsBonus", why});
                }
                // Apart from the bonus test, so that one stage can be reported for both its bonus
                // and its hint.
                if (stage.Stage) {
                    if (const std::string why = hintProblem(stage); !why.empty())
                        add({file, "/Stages/" + std::to_string(i) + "/Hint", why});
                }
            }
        }
    }

    void checkSettings() {
        const std::string path = "TarnwickSettings";
        const std::string file = "resources/" + path + ".json";
        // The loop over listed records cannot notice an absent file, so this required one is asked
        // for by name.
        if (!fs::exists(res().contentDir() / file)) {
            add({file, "", "missing: the ads and analytics services read their keys from it"});
            return;
        }
        // The record type has the same name as the file, so the type is fixed here rather than
        // read from the file as checkRecord does.
        const TypeInfo* type = engine_.registry().find(path);
        if (!type) {
            add({file, "", "the TarnwickSettings record type is not registered"});
            return;
        }
        withContext(file, [&](LoadContext& ctx) { res().loadRecord(type->type, path, &ctx); });
    }

    Engine engine_;
    Log::SubscriptionId logSub_ = 0;
    ContentErrors bindingErrors_;
    std::set<std::string> problems_;
};

} // namespace

ContentCheckResult checkContent(const fs::path& contentDir) {
    // A new engine for each call, so no findings carry over from one folder to the next.
    Checker checker(contentDir);
    return checker.run();
}

} // namespace sb
