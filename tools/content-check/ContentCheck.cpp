/*
 * Loads the scenes, templates and records of a content folder through an Engine and gathers what
 * goes wrong as a sorted list of distinct texts. Problems come in three ways: lists filled by the
 * loads, log messages with a fixed prefix, and binding errors written to a sink inside the engine.
 * They all end in one set, so a fault that several loads meet with the same text is reported once.
 * The folder walk runs first, then the loads, then the rules for levels and settings; the binding
 * errors are added last, when no more loads follow.
 */
#include "ContentCheck.h"

#include "app/GameTypes.h"
#include "core/LevelConfig.h"
#include "core/TagName.h"
#include "platform/engine/Engine.h"
#include "platform/ui/MethodBinding.h"

#include <exception>
#include <set>
#include <string_view>

namespace sb {

namespace fs = std::filesystem;

namespace {

constexpr int kLevelCount = 30;
constexpr std::size_t kMaxStages = 4;
constexpr std::string_view kContentPrefix = "CONTENT: ";

// A bonus stage pays for candies knocked away; candies are the objects tagged "seker".
bool hasCandy(const GameObject& o) {
    // The object itself counts as well as its descendants; the search goes depth first and ends at
    // the first match.
    if (o.compareTag(TagName::Candy)) return true;
    for (std::size_t i = 0; i < o.transform().childCount(); ++i)
        if (hasCandy(o.transform().child(i).gameObject())) return true;
    return false;
}

// Holds the engine and the findings of one run. The log subscription captures this object and the
// sink points at one of its members, so a copy would leave both aimed at the original.
class Checker {
public:
    explicit Checker(const fs::path& dir) : engine_({dir, ""}) {
        // Comes before the loads because checkRecord and checkSettings look their types up in this
        // registry.
        registerAllTypes(engine_.registry());
        // Loads that run inside others (or that the game makes on its own) only reach the log.
        logSub_ = engine_.log().subscribe([this](const LogMessage& m) {
            if (m.message.starts_with(kContentPrefix))
                problems_.insert(m.message.substr(kContentPrefix.size()));
        });
        engine_.classState<BindingProblemSink>().errors = &bindingErrors_;
    }
    // Both links are cut here because bindingErrors_ and problems_ are declared after engine_ and
    // so are destroyed before it; an engine that reports during its own teardown would otherwise
    // write to dead members.
    ~Checker() {
        engine_.classState<BindingProblemSink>().errors = nullptr;
        engine_.log().unsubscribe(logSub_);
    }
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    ContentCheckResult run() {
        ContentCheckResult result;
        result.filesChecked = checkFolders();
        for (const std::string& name : res().listScenes()) {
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
        // The levels may have been loaded as records already; this pass adds the rules about their
        // number and stages, and the set absorbs repeated texts.
        guarded("resources/Config", [&] { checkLevels(); });
        guarded("resources/TarnwickSettings.json", [&] { checkSettings(); });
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
        // The context points at locals of this call, so a load must not keep it after returning.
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
        // Catching per file lets the run go on with the next one after a throw.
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
        // The error_code overloads end the walk instead of throwing. Each increment overwrites ec,
        // so a failed query on a single file does not stop the loop, and what remains afterwards
        // concerns opening or advancing the iterator.
        for (fs::recursive_directory_iterator it(dir, ec), end; it != end && !ec; it.increment(ec)) {
            if (!it->is_regular_file(ec) || it->path().extension() != ".json") continue;
            ++count;
            const fs::path rel = fs::relative(it->path(), dir, ec);
            // The first path component: "scenes/a.json" gives "scenes", while "a.json" directly in
            // the folder gives "a.json" and is reported as misplaced.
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
        // A component type, or one without makeStruct, is refused here although its name is
        // registered.
        if (!type || type->isComponent || !type->makeStruct) {
            add({file, "/type", "'" + typeName + "' is not a registered record type"});
            return;
        }
        withContext(file, [&](LoadContext& ctx) { res().loadRecord(type->type, path, &ctx); });
    }

    void checkLevels() {
        for (int n = 1; n <= kLevelCount; ++n) {
            // Going by number, from Config/Level1 to Config/Level30, finds gaps that a list of
            // existing files cannot show.
            const std::string path = "Config/Level" + std::to_string(n);
            const std::string file = "resources/" + path + ".json";
            if (!fs::exists(res().contentDir() / file)) {
                add({file, "", "missing: the game has levels 1 to " + std::to_string(kLevelCount)});
                continue;
            }
            std::shared_ptr<const LevelConfig> level;
            withContext(file, [&](LoadContext& ctx) { level = res().load<LevelConfig>(path, &ctx); });
            if (!level) continue; // its problems are listed already
            const std::size_t count = level->Stages.size();
            // A wrong count does not end the check: with 5 stages the count is reported and all
            // five are still examined, with 0 the loop below does nothing.
            if (count < 1 || count > kMaxStages) {
                add({file, "/Stages",
                     "a level has 1 to " + std::to_string(kMaxStages) + " stages, found " +
                         std::to_string(count)});
            }
            for (std::size_t i = 0; i < count; ++i) {
                const StageConfig& stage = level->Stages[i];
                // Tested first because the candy search in the other branch dereferences the
                // template. The reported index starts at 0, so the second stage is
                // /Stages/1/Stage.
                if (!stage.Stage) {
                    add({file, "/Stages/" + std::to_string(i) + "/Stage", "a stage needs a template"});
                } else if (stage.IsBonus && !hasCandy(stage.Stage.get()->root())) {
                    // Whether the sand can reach each candy takes play: the bot and the stored
                    // scripts' test see to that.
                    add({file, "/Stages/" + std::to_string(i) + "/IsBonus",
                         "a bonus stage needs candies: '" + stage.Stage.path +
                             "' has no object tagged \"seker\""});
                }
            }
        }
    }

    void checkSettings() {
        const std::string path = "TarnwickSettings";
        const std::string file = "resources/" + path + ".json";
        if (!fs::exists(res().contentDir() / file)) {
            add({file, "", "missing: the ads and analytics services read their keys from it"});
            return;
        }
        // The path doubles as the type name, so the type is not taken from the file as in
        // checkRecord.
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
    Checker checker(contentDir);
    return checker.run();
}

} // namespace sb
