/*
 * Makes new stages by shifting pieces and amounts in existing ones, lets the bot play each
 * proposal in a temporary copy of the content, and keeps those whose measures meet a target. A
 * proposal runs from propose through a Workspace, which fills its measures and picture, to
 * missesTarget and the near-duplicate check. Worker threads share just a counter and read-only
 * data; the calling thread decides afterwards in a fixed order, so results do not depend on
 * timing. generate works from one world's stages, fill builds whole levels slot by slot along a
 * fail-rate curve, and judgeStage judges a single given stage.
 */
#include "Generator.h"

#include "Bot.h"
#include "Player.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace sb::levelgen {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Whole steps of 0.1 units from -n to n, from the generator's own draw (no library distribution,
// whose results may differ between standard libraries).
int stepsWithin(std::mt19937& rng, int n) {
    // The remainder lies in 0..2n, and the cast to int comes before the subtraction so that the
    // result can go negative. With n = 2 a draw of 13 gives 13 % 5 = 3, so 1. n must not be
    // negative.
    return static_cast<int>(rng() % static_cast<std::uint32_t>(2 * n + 1)) - n;
}

// Keeps binary tails out of the written JSON: 0.1 * 3 is 0.30000000000000004 as a double and comes
// back as 0.3.
double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}

// Each key is tested before it is indexed, since operator[] on a const json must not be given a
// missing key. shift relies on this check having passed.
bool isPosition(const json& o) {
    return o.is_object() && o.contains("transform") && o["transform"].is_object() &&
           o["transform"].contains("position") && o["transform"]["position"].is_array() &&
           o["transform"]["position"].size() >= 2 && o["transform"]["position"][0].is_number() &&
           o["transform"]["position"][1].is_number();
}

// A missing or non-string template gives an empty string, so this can be asked of any child, even
// one that is not an object.
std::string templateOf(const json& o) {
    return o.contains("template") && o["template"].is_string() ? o["template"].get<std::string>() : "";
}

std::string nameOf(const json& o) {
    return o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : "";
}

// Needs isPosition(o) to hold, because operator[] on a non-const json would quietly create missing
// keys. Entries after the first two, such as z, stay as they are.
void shift(json& o, double dx, double dy) {
    json& p = o["transform"]["position"];
    p[0] = round2(p[0].get<double>() + dx);
    p[1] = round2(p[1].get<double>() + dy);
}

// Pieces that stay: the bag and the knife (the moves are measured from them), the ground, hints.
bool fixedPiece(const json& o) {
    // rfind(prefix, 0) == 0 tests for a prefix. A piece without a usable position counts as fixed
    // too, which is what lets propose call shift on everything else unchecked.
    const std::string t = templateOf(o), n = nameOf(o);
    return t == "play/Sandbag" || t == "play/Knife" || t == "play/Ground" || t == "play/WinEffect" ||
           n == "AimPoint" || t.rfind("props/Tutorial", 0) == 0 || t == "props/TouchHint" || !isPosition(o);
}

// Varies the goal and the sand of a piece in place. Draws are taken just for components that
// match, so the number of draws depends on the base stage.
void changeComponents(json& o, std::mt19937& rng) {
    if (!o.contains("components") || !o["components"].is_array()) return;
    for (json& c : o["components"]) {
        if (!c.is_object() || !c.contains("type")) continue;
        if (c["type"] == "BucketController" && c.contains("requiredFillRatio") &&
            c["requiredFillRatio"].is_number()) {
            // Moves the ratio by -10 to +10 in steps of 5, then clamps it: 60 with a step of 2
            // becomes 70, while 90 with the same step stops at 95.
            const double r = c["requiredFillRatio"].get<double>() + 5.0 * stepsWithin(rng, 2);
            c["requiredFillRatio"] = std::clamp(r, 20.0, 95.0);
        }
        if (c["type"] == "SandbagController" && c.contains("InitialSandAmount") &&
            c["InitialSandAmount"].is_number_integer()) {
            const int sand = c["InitialSandAmount"].get<int>();
            // Changes the sand by up to 15 percent either way in integer arithmetic, with a floor
            // of 50. For 210 and a step of 1, 210 * 5 / 100 is 10, giving 220.
            const int changed = std::max(50, sand + sand * 5 * stepsWithin(rng, 3) / 100);
            c["InitialSandAmount"] = changed;
            // The remaining amount follows the initial one so that the two agree at the start; the
            // key is not added where the base lacks it.
            if (c.contains("RemainingSandAmount")) c["RemainingSandAmount"] = changed;
        }
    }
}

// A file that cannot be opened gives an empty string. The callers notice it when parsing, since
// empty text is not a JSON object.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes beside the target and then renames, so a failed write leaves an existing file at p
// untouched. A folder that could not be created shows up as a failed open of the temporary file.
bool write(const fs::path& p, const std::string& text) {
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    const fs::path temp = p.string() + ".tmp";
    {
        // The inner scope ends the stream's life, and with it flushes and closes the file, before
        // the rename below.
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f << text;
        if (!f) return false;
    }
    // The rename sets ec anew, so the return value speaks of the rename and not of
    // create_directories.
    fs::rename(temp, p, ec);
    return !ec;
}

// Compares whole path components, not text: /data/content2 is not inside /data/content, though the
// string starts the same. A folder equal to root counts as inside.
bool inside(const fs::path& dir, const fs::path& root) {
    std::error_code ec;
    // weakly_canonical resolves links and dots even when the tail of the path does not exist yet,
    // as with an output folder still to be made.
    const fs::path a = fs::weakly_canonical(dir, ec), b = fs::weakly_canonical(root, ec);
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty()) continue; // a trailing separator
        if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
}

// Builds a level record whose stages stand in the order of the pointers; the candidates must
// outlive the call.
json recordOf(const std::vector<const Candidate*>& stages) {
    // Made an array explicitly, so that with no stages it is written as [] and not as null.
    json list = json::array();
    for (const Candidate* c : stages)
        list.push_back({{"Stage", "stages/" + c->name}, {"MaxStabCount", c->maxStabs}, {"IsBonus", false}});
    return {{"type", "LevelConfig"}, {"Stages", list}};
}

// Lists the rejected candidates with their reasons next to the kept ones, and repeats the seed and
// target so that a run can be understood from its summary.
json summaryOf(const Result& r, const Options& o) {
    json list = json::array();
    for (const Candidate& c : r.candidates) {
        const bot::PlayerMeasures& m = c.measures;
        // Holds the names of the winning cheese moves alone; a move that was tried and lost is
        // left out.
        json cheese = json::array();
        for (const bot::Cheese& ch : m.cheese)
            if (ch.wins) cheese.push_back(ch.name);
        list.push_back({{"name", c.name},
                        {"base", c.base},
                        {"level", c.level},
                        {"slot", c.slot},
                        {"botWon", c.botWon},
                        {"kept", c.kept},
                        {"why", c.why},
                        {"windowY", m.windowY},
                        {"windowDepth", m.windowDepth},
                        {"windowX", m.windowX},
                        {"windowTime", m.windowTime},
                        {"bestIdea", m.bestIdea},
                        {"ideas", m.ideas},
                        {"naiveFails", m.naiveFails},
                        {"naiveTries", m.naiveTries},
                        {"cheese", cheese},
                        {"trials", m.trials}});
    }
    return {{"world", o.world},
            {"seed", o.seed},
            {"target",
             {{"failMin", o.target.failMin},
              {"failMax", o.target.failMax},
              {"minWindowY", o.target.minWindowY},
              {"minWindowTime", o.target.minWindowTime},
              {"allowCheese", o.target.allowCheese}}},
            {"addProps", o.addProps},
            {"kept", r.kept},
            {"candidates", list}};
}

// A copy of the content for one thread's trials: the candidate's stage is its level's only stage.
class Workspace {
public:
    // The folder name joins process id and worker id, so parallel processes and the workers of one
    // run stay apart. Within a process two live workspaces must not share an id; judgeStage,
    // generate and fill each start at 0, so their calls must not overlap.
    Workspace(const fs::path& content, unsigned id) {
        dir_ = fs::temp_directory_path() /
               ("sandbag_levelgen_" + std::to_string(::getpid()) + "_" + std::to_string(id));
        std::error_code ec;
        // Clears what an earlier process with the same id may have left, so that the copy starts
        // from nothing.
        fs::remove_all(dir_, ec);
        fs::copy(content, dir_, fs::copy_options::recursive, ec);
        // ec now holds the outcome of the copy, which replaced that of remove_all. The constructor
        // does not throw for a failed copy, so callers must ask ok() before measuring.
        ok_ = !ec;
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The destructor deletes the folder, so a copied object would remove it from under the other
    // one.
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    bool ok() const { return ok_; }

    // As the stage of slot `c.slot` of level `c.level` (the slots before it placeholders), then,
    // when `botCheck` holds, whether the bot's grid wins it alone.
    void measureAt(Candidate& c, bool botCheck, const Target& target,
                   const std::vector<bot::StagePicture>& used, float within) {
        const std::string templ = "stages/" + c.name;
        json list = json::array();
        // The placeholders make the position in the record equal to the slot: for slot 2 two plain
        // stages come first and the candidate stands at index 2.
        for (int k = 0; k < c.slot; ++k)
            list.push_back({{"Stage", "stages/plain"}, {"MaxStabCount", c.maxStabs}, {"IsBonus", false}});
        list.push_back({{"Stage", templ}, {"MaxStabCount", c.maxStabs}, {"IsBonus", false}});
        const fs::path record = dir_ / "resources" / "Config" / ("Level" + std::to_string(c.level) + ".json");
        // This replaces the level's record in the private copy alone; the source content is not
        // touched. After a failed write the reason in c.why stops later checks from judging the
        // empty measures.
        if (!write(dir_ / "templates" / (templ + ".json"), stageText(c.stage)) ||
            !write(record, stageText(json{{"type", "LevelConfig"}, {"Stages", list}}))) {
            c.why = "cannot write the trial content";
            return;
        }
        c.picture = bot::stagePicture(dir_, templ);
        c.picture.templ = "stages/" + c.name;
        if (!target.allowCheese) {
            // A fixed move that wins rules the stage out: no need for the whole sweep.
            for (const bot::Plan& p : bot::cheesePlans())
                if (bot::runTrial(c.level, c.slot, {}, 1.1, true, &p, 10.0, nullptr, dir_).won) {
                    // measureStage is skipped on this path, so the measures are labelled here by
                    // hand with the stage they belong to.
                    c.measures.level = c.level;
                    c.measures.stage = c.slot;
                    c.measures.templ = templ;
                    c.why = "won by a cheese move";
                    fs::remove(dir_ / "templates" / (templ + ".json"));
                    return;
                }
        }
        c.measures = bot::measureStage(dir_, {c.level, c.slot, templ, c.maxStabs, false});
        // Compares with the stages in use before the run, a list that no thread changes. Stages
        // kept during the run are compared later, by fill on the calling thread.
        const bool fresh = std::none_of(used.begin(), used.end(), [&](const bot::StagePicture& p) {
            return !bot::nearDuplicates({p, c.picture}, within).empty();
        });
        Target loose = target;
        // The whole range 0 to 1 takes the fail rate out of the question: a proposal off the band
        // may still serve as a slot's fallback, and then needs its botWon answer.
        loose.failMin = 0.0;
        loose.failMax = 1.0;
        // The bot's grid can take many trials, so it runs just for stages that could still be
        // kept. Skipping it loses nothing: fill makes the same loose and duplicate checks before
        // it looks at botWon, and so reports the real reason.
        if (botCheck && fresh && missesTarget(c.measures, loose).empty())
            c.botWon = botWinsAlone(c.level, c.slot);
        // Candidate names differ, so without this the templates of past trials would pile up in
        // the workspace.
        fs::remove(dir_ / "templates" / (templ + ".json"));
    }

    // Measures the candidate as stage 0 of a level holding nothing else. It writes to c and this
    // workspace alone, so different threads may measure different candidates as long as each has
    // its own workspace. Unlike measureAt it runs the full sweep even if a cheese move wins.
    void measure(Candidate& c) {
        const std::string templ = "stages/" + c.name;
        std::vector<const Candidate*> one{&c};
        if (!write(dir_ / "templates" / (templ + ".json"), stageText(c.stage)) ||
            !write(dir_ / "resources" / "Config" / ("Level" + std::to_string(c.level) + ".json"),
                   stageText(recordOf(one)))) {
            c.why = "cannot write the trial content";
            return;
        }
        c.picture = bot::stagePicture(dir_, templ);
        c.measures = bot::measureStage(dir_, {c.level, 0, templ, c.maxStabs, false});
        fs::remove(dir_ / "templates" / (templ + ".json"));
    }

private:
    // Whether the bot would keep the stage: its careless plan loses, and its first pass (depth 2.1,
    // a right stab at 6 units/s, the rounds at 15, 0.1 s after the start) or, when nothing of that
    // wins, its wide pass (depths 1.9 and 1.6, both speeds, also
    // 0.6 s later), over every prep: true at the first winning plan.
    bool botWinsAlone(int level, int slot) {
        // The bot's careless plan, three stabs above the sand, must lose.
        bot::Plan careless;
        // The main stab plus two extra ones at the same height make the three stabs.
        careless.depth = 1.9f;
        careless.y = 3.9f;
        careless.extraStabs = {3.9f, 3.9f};
        if (bot::runTrial(level, slot, {}, 1.1, true, &careless, 10.0, nullptr, dir_).won) return false;
        const float heights[] = {2.02f, 2.1f, 2.2f, 2.3f, 2.4f, 2.6f, 2.8f, 3.0f, 3.3f, 3.6f, 3.9f};
        const std::vector<bot::Prep> preps = bot::prepsOf(level, slot, {}, 1.1, true, dir_);
        // The narrow pass goes through every prep before the wide one starts. It costs 33 trials
        // per prep (3 sides, 11 heights, one speed each), against 264 for the wide pass (3 * 11 *
        // 2 depths * 2 delays * 2 speeds).
        for (const bool wide : {false, true})
            for (const bot::Prep& prep : preps)
                for (auto side : {bot::Plan::Side::Right, bot::Plan::Side::Left, bot::Plan::Side::Both})
                    for (float y : heights)
                        for (float depth : wide ? std::vector<float>{1.9f, 1.6f} : std::vector<float>{2.1f})
                            for (double delay :
                                 wide ? std::vector<double>{0.1, 0.6} : std::vector<double>{0.1})
                                for (float speed : {6.f, 15.f}) {
                                    // In the narrow pass each side keeps one speed: Right skips
                                    // 15, Left and Both skip 6. The wide pass tries both for all
                                    // sides.
                                    const bool slowRound = side != bot::Plan::Side::Right && speed < 10.f;
                                    const bool fastStab = side == bot::Plan::Side::Right && speed > 10.f;
                                    if (!wide && (slowRound || fastStab)) continue;
                                    // A new plan for each trial, so the fields not set here keep
                                    // their defaults and nothing carries over from the last one.
                                    bot::Plan p;
                                    p.side = side;
                                    p.y = y;
                                    p.depth = depth;
                                    p.delay = delay;
                                    p.speed = speed;
                                    p.prep = prep;
                                    if (bot::runTrial(level, slot, {}, 1.1, true, &p, 10.0, nullptr, dir_)
                                            .won)
                                        return true;
                                }
        return false;
    }

    fs::path dir_;
    bool ok_ = false;
};

// The used stages of every level record there is, gaps between records included (levels are
// filled world by world, so the later worlds' records stand before the gaps are filled).
std::vector<bot::StagePicture> everyUsedPicture(const fs::path& content) {
    std::vector<bot::StagePicture> out;
    std::vector<std::string> seen;
    std::error_code ec;
    int last = 0;
    // With an error code passed, a folder that cannot be opened gives an empty loop; last stays 0
    // and the result is empty.
    for (const auto& e : fs::directory_iterator(content / "resources" / "Config", ec)) {
        const std::string n = e.path().stem().string();
        // Accepts "Level" followed by one to five digits. The length limit also keeps std::stoi
        // below from overflowing on a long run of digits.
        if (n.rfind("Level", 0) == 0 && n.size() > 5 &&
            std::all_of(n.begin() + 5, n.end(), [](char ch) { return ch >= '0' && ch <= '9'; }) &&
            n.size() < 11)
            last = std::max(last, std::stoi(n.substr(5)));
    }
    for (int level = 1; level <= last; ++level)
        for (const bot::StageInfo& s : bot::stagesOfLevel(content, level)) {
            // The plain placeholder must not count as a used picture, and a stage that several
            // levels share needs comparing just once.
            if (s.path == "stages/plain" || std::find(seen.begin(), seen.end(), s.path) != seen.end())
                continue;
            seen.push_back(s.path);
            out.push_back(bot::stagePicture(content, s.path));
        }
    return out;
}

} // namespace

// Reads a list such as "3,5-7" into 3, 5, 6, 7, in the order given and with repeats kept. An empty
// part between commas is refused. On false, out may already hold the levels read before the bad
// part.
bool parseLevels(const std::string& text, std::vector<int>& out) {
    out.clear();
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        const auto dash = part.find('-');
        char* end = nullptr;
        const long a = std::strtol(part.c_str(), &end, 10);
        // end equal to the start means no digits were read. The upper limit also catches numbers
        // too large for long, which strtol turns into LONG_MAX, and keeps the int conversion below
        // in range.
        if (end == part.c_str() || a < 1 || a > 100000) return false;
        long b = a;
        if (dash != std::string::npos) {
            const std::string rest = part.substr(dash + 1);
            b = std::strtol(rest.c_str(), &end, 10);
            // The second number must reach the end of the part, so "5-7x" is refused, as is a
            // falling range such as "7-5".
            if (end == rest.c_str() || *end != '\0' || b < a || b > 100000) return false;
        } else if (*end != '\0') {
            return false;
        }
        for (long l = a; l <= b; ++l)
            out.push_back(static_cast<int>(l));
    }
    return !out.empty();
}

// Levels are numbered through all worlds: with 10 levels per world, world 2 covers 11 to 20. A
// stage met again keeps the level and stab count of its first use, so each stage has one entry and
// no greater chance of being drawn as a base.
std::vector<BaseStage> worldStages(const fs::path& content, int world, int worldLevels) {
    std::vector<BaseStage> out;
    for (int level = (world - 1) * worldLevels + 1; level <= world * worldLevels; ++level)
        for (const bot::StageInfo& s : bot::stagesOfLevel(content, level)) {
            if (s.bonus || s.path == "stages/plain") continue;
            if (std::none_of(out.begin(), out.end(), [&](const BaseStage& b) { return b.templ == s.path; }))
                out.push_back({s.path, level, s.maxStabs});
        }
    return out;
}

// The same base, seed and props give the same stage. Every change flows from one sequence of
// draws, so adding, removing or reordering a draw alters all that follows it for every seed.
json propose(const json& base, std::uint32_t seed, const std::vector<std::string>& addProps) {
    std::mt19937 rng(seed);
    json stage = base;
    // Without a list of children the base comes back unchanged, without the added props either.
    if (!stage.contains("children") || !stage["children"].is_array()) return stage;
    json& children = stage["children"];
    // The tutorials and touch hints teach their own stage; a new stage shows none of them.
    for (std::size_t i = children.size(); i-- > 0;) {
        // The loop runs from the back, so an erase shifts just the children already looked at.
        const std::string t = templateOf(children[i]);
        if (t.rfind("props/Tutorial", 0) == 0 || t == "props/TouchHint")
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
    }
    double moved = 0.0, firstDx = 0.0;
    int first = -1;
    for (std::size_t i = 0; i < children.size(); ++i) {
        json& c = children[i];
        if (!c.is_object()) continue;
        // Comes before the fixedPiece test on purpose of effect: the bag keeps its place, yet its
        // sand amount still varies.
        changeComponents(c, rng);
        if (fixedPiece(c)) continue;
        const bool bucket = templateOf(c) == "play/Bucket";
        // Buckets slide along the ground; other pieces move half the time, in x and y.
        double dx = 0.1 * stepsWithin(rng, 8), dy = 0.0;
        if (!bucket) {
            // A non-bucket has already spent the draw for dx above, and that value is replaced
            // below. The draw still counts in the sequence, so dropping it would change what a
            // seed produces.
            if (rng() % 2 == 0) continue;
            dx = 0.1 * stepsWithin(rng, 5);
            dy = 0.1 * stepsWithin(rng, 5);
        }
        // Remembers the first piece given a move, even a move of zero, as the one to push further
        // if the whole stage changed too little.
        if (first < 0) {
            first = static_cast<int>(i);
            firstDx = dx;
        }
        moved = std::max(moved, std::hypot(dx, dy));
        shift(c, dx, dy);
        // A bucket's win effect stands over it.
        for (json& e : children)
            if (templateOf(e) == "play/WinEffect" && nameOf(e) == nameOf(c) + "WinEffect" && isPosition(e))
                shift(e, dx, 0.0);
    }
    // Example: if the largest move was 0.3 and the first piece went +0.3, it goes another +0.5 and
    // ends 0.8 away. A first dx of 0 takes its direction from a draw, which is made in that case
    // alone. When no piece was given a move, nothing is pushed.
    if (first >= 0 && moved < 0.4) {
        // Further the way it went, so that it ends at least 0.4 from where it was.
        const double dx = firstDx > 0.0 || (firstDx == 0.0 && rng() % 2 == 0) ? 0.5 : -0.5;
        json& c = children[static_cast<std::size_t>(first)];
        shift(c, dx, 0.0);
        for (json& e : children)
            if (templateOf(e) == "play/WinEffect" && nameOf(e) == nameOf(c) + "WinEffect" && isPosition(e))
                shift(e, dx, 0.0);
    }
    int added = 0;
    for (const std::string& prop : addProps) {
        // Under the bag and above the buckets' rims, where falling grains pass.
        const double x = round2(-0.2 + 0.1 * static_cast<double>(rng() % 25));
        // x falls in -0.2 to 2.2 and y in 1.5 to 2.0, both in steps of 0.1.
        const double y = round2(1.5 + 0.1 * static_cast<double>(rng() % 6));
        const double turn = rng() % 2 == 0 ? 0.0 : 180.0;
        // The running number keeps names apart when a prop is asked for twice: props/Peg becomes
        // PegAdded0, then PegAdded1. Without a slash rfind gives npos, and npos + 1 wraps to 0, so
        // the whole string is used.
        const std::string name = prop.substr(prop.rfind('/') + 1) + "Added" + std::to_string(added++);
        children.push_back({{"template", prop},
                            {"name", name},
                            {"transform", {{"position", {x, y, 0}}, {"rotation", {0, turn, 0}}}}});
    }
    return stage;
}

// Gives the first reason against a stage, or an empty string when it meets the target. Callers use
// that emptiness as the pass sign, so every failure must return some text.
std::string missesTarget(const bot::PlayerMeasures& m, const Target& t) {
    char b[160];
    if (m.windowY <= 0.0 && m.windowX <= 0.0) return "not won: no move of the sweep wins";
    if (m.windowY < t.minWindowY) {
        std::snprintf(b, sizeof b, "window y %.1f px under %.1f", m.windowY, t.minWindowY);
        return b;
    }
    // The time window is asked of moving stages alone; for the others windowTime is not looked at.
    if (m.moving && m.windowTime < t.minWindowTime) {
        std::snprintf(b, sizeof b, "window time %.2f s under %.2f", m.windowTime, t.minWindowTime);
        return b;
    }
    const double fail = m.naiveFailRate();
    // The small tolerance lets a rate on the edge pass: a band from 0.4 - 0.1 starts at
    // 0.30000000000000004, which would shut out a rate of 0.3.
    if (fail < t.failMin - 1e-9 || fail > t.failMax + 1e-9) {
        std::snprintf(b, sizeof b, "naive fail rate %.2f outside %.2f-%.2f", fail, t.failMin, t.failMax);
        return b;
    }
    if (!t.allowCheese && m.cheeseWins()) return "won by a cheese move";
    return "";
}

// False means that the trials could not be set up. A stage that was judged and found wanting still
// returns true, with out.kept false and the reason in out.why.
bool judgeStage(const Options& o, const json& stage, const std::string& name, int level, int maxStabs,
                Candidate& out, std::string& error) {
    Workspace space(o.content, 0);
    if (!space.ok()) {
        error = "cannot copy the content for the trials";
        return false;
    }
    out = {};
    out.name = o.prefix + "_watch";
    // The base names the stage itself, which the duplicate check below uses to leave out its own
    // shipped picture; otherwise a stage already in use would match itself.
    out.base = "stages/" + name;
    out.level = level;
    out.maxStabs = maxStabs;
    out.stage = stage;
    space.measure(out);
    if (out.why.empty()) out.why = missesTarget(out.measures, o.target);
    if (out.why.empty())
        for (const bot::StagePicture& p : bot::usedStagePictures(o.content))
            if (p.templ != out.base && !bot::nearDuplicates({p, out.picture}, o.within).empty()) {
                out.why = "near duplicate of " + p.templ;
                break;
            }
    // An empty reason means that nothing objected, so kept must be set before the text is filled
    // in.
    out.kept = out.why.empty();
    if (out.kept) out.why = "on target";
    return true;
}

// Used for stages, records and the summary alike. Object keys come out sorted, so equal content
// gives equal text.
std::string stageText(const json& stage) {
    return stage.dump(2) + "\n";
}

bool generate(const Options& o, Result& result, std::string& error,
              const std::function<void(const Candidate&)>& progress) {
    result = {};
    if (o.out.empty()) {
        error = "no output folder";
        return false;
    }
    // Checked before any trial runs, so a refused folder costs no time and nothing is written.
    if (!o.intoContent && inside(o.out, o.content)) {
        error = "the output folder " + o.out.string() +
                " is inside the shipped content; name another folder (or allow it with --into-content)";
        return false;
    }
    if (o.world < 1 || o.candidates < 1 || o.worldLevels < 1) {
        error = "world, candidates and levels per world must be at least 1";
        return false;
    }
    const std::vector<BaseStage> bases = worldStages(o.content, o.world, o.worldLevels);
    if (bases.empty()) {
        error = "world " + std::to_string(o.world) + " has no stages to start from";
        return false;
    }
    std::vector<json> baseJson;
    for (const BaseStage& b : bases) {
        // The last argument turns exceptions off: bad or empty text gives a discarded value, which
        // the is_object test below catches.
        json j = json::parse(read(o.content / "templates" / (b.templ + ".json")), nullptr, false);
        if (!j.is_object()) {
            error = "cannot read templates/" + b.templ + ".json";
            return false;
        }
        // baseJson runs parallel to bases, so one index picks a stage's data and its JSON.
        baseJson.push_back(std::move(j));
    }
    std::vector<bot::StagePicture> pictures = bot::usedStagePictures(o.content);

    const unsigned jobs = std::max(1u, o.jobs);
    // Held by pointer because a Workspace can be neither copied nor moved. Each return from here
    // on destroys the vector and so removes the temporary folders.
    std::vector<std::unique_ptr<Workspace>> spaces;
    for (unsigned i = 0; i < jobs; ++i) {
        spaces.push_back(std::make_unique<Workspace>(o.content, i));
        if (!spaces.back()->ok()) {
            error = "cannot copy the content for the trials";
            return false;
        }
    }
    // Stays empty until all batches are done, because these pointers go into result.candidates,
    // whose elements move as it grows.
    std::vector<const Candidate*> kept;
    // Batches of one proposal per thread; each is decided in number order, so what is kept does
    // not depend on the number of threads.
    for (int from = 0; from < o.candidates && (o.keep <= 0 || result.kept < o.keep);
         from += static_cast<int>(jobs)) {
        const int to = std::min(o.candidates, from + static_cast<int>(jobs));
        std::vector<Candidate> batch;
        for (int n = from; n < to; ++n) {
            // Depends on the run's seed and the number alone, with unsigned wrap-around. As 40503
            // is odd, different numbers give different seeds. With seed 0 and n = 2 it is 81007;
            // with 7 bases, 81007 % 7 = 3 picks the fourth.
            const std::uint32_t seed = o.seed * 2654435761u + static_cast<std::uint32_t>(n) * 40503u + 1u;
            Candidate c;
            c.number = n;
            c.name = o.prefix + "_w" + std::to_string(o.world) + "_s" + std::to_string(o.seed) + "_" +
                     std::to_string(n);
            const std::size_t b = seed % bases.size();
            c.base = bases[b].templ;
            c.level = bases[b].level;
            c.maxStabs = bases[b].maxStabs;
            c.stage = propose(baseJson[b], seed, o.addProps);
            batch.push_back(std::move(c));
        }
        std::atomic<std::size_t> next{0};
        auto work = [&](unsigned id) {
            // next++ hands each index to one thread. The batch is not resized while they run, so
            // each thread writes to its own elements without a lock.
            for (std::size_t i = next++; i < batch.size(); i = next++)
                spaces[id]->measure(batch[i]);
        };
        std::vector<std::thread> threads;
        // The calling thread is worker 0, so 8 jobs and a batch of 3 start two more threads.
        for (unsigned i = 1; i < std::min<unsigned>(jobs, static_cast<unsigned>(batch.size())); ++i)
            threads.emplace_back(work, i);
        work(0);
        for (std::thread& t : threads)
            t.join();
        for (Candidate& c : batch) {
            // Once enough are kept, the rest of the batch is dropped though it was measured. One
            // thread would not have proposed those at all, so the result lists the same candidates
            // either way.
            if (o.keep > 0 && result.kept >= o.keep) break;
            if (c.why.empty()) c.why = missesTarget(c.measures, o.target);
            if (c.why.empty())
                for (const bot::StagePicture& p : pictures)
                    if (!bot::nearDuplicates({p, c.picture}, o.within).empty()) {
                        c.why = "near duplicate of " + p.templ;
                        break;
                    }
            if (c.why.empty()) {
                c.kept = true;
                c.why = "kept";
                ++result.kept;
                // Later candidates, even in this batch, are then compared with this one as well.
                pictures.push_back(c.picture);
            }
            result.candidates.push_back(std::move(c));
            if (progress) progress(result.candidates.back());
        }
    }
    for (const Candidate& c : result.candidates) {
        if (!c.kept) continue;
        kept.push_back(&c);
        if (!write(o.out / "templates" / "stages" / (c.name + ".json"), stageText(c.stage))) {
            error = "cannot write " + (o.out / "templates" / "stages" / (c.name + ".json")).string();
            return false;
        }
    }
    // A record number of 0 or less asks for no level record, and with nothing kept none is
    // written, so no empty level arises.
    if (o.record > 0 && !kept.empty()) {
        const fs::path file = o.out / "resources" / "Config" / ("Level" + std::to_string(o.record) + ".json");
        if (!write(file, stageText(recordOf(kept)))) {
            error = "cannot write " + file.string();
            return false;
        }
    }
    // Written even when nothing was kept, since the summary then holds the reasons.
    if (!write(o.out / "levelgen.json", stageText(summaryOf(result, o)))) {
        error = "cannot write " + (o.out / "levelgen.json").string();
        return false;
    }
    return true;
}

} // namespace sb::levelgen

namespace sb::levelgen {

// Fills the levels in the order of f.levels. Both the difficulty curve and the limit on its rise
// follow that order, not the level numbers. An error return leaves the levels written so far in
// the output folder.
bool fill(const Options& o, const Fill& f, Result& result, std::string& error,
          const std::function<void(const Candidate&)>& progress) {
    result = {};
    if (o.out.empty()) {
        error = "no output folder";
        return false;
    }
    if (!o.intoContent && inside(o.out, o.content)) {
        error = "the output folder " + o.out.string() +
                " is inside the shipped content; name another folder (or allow it with --into-content)";
        return false;
    }
    if (f.levels.empty() || o.candidates < 1 || f.perRound < 1 || f.stagesFirst < 1 || f.stagesLast < 1) {
        error = "a fill needs levels, candidates, proposals per round and stages of at least 1";
        return false;
    }
    std::vector<BaseStage> bases;
    // Takes bases from worldFrom up to world, or from world alone when worldFrom is not set. A
    // stage that two worlds share is still entered once.
    for (int w = o.worldFrom > 0 ? o.worldFrom : o.world; w <= o.world; ++w)
        for (const BaseStage& b : worldStages(o.content, w, o.worldLevels))
            if (std::none_of(bases.begin(), bases.end(),
                             [&](const BaseStage& x) { return x.templ == b.templ; }))
                bases.push_back(b);
    if (bases.empty()) {
        error = "world " + std::to_string(o.world) + " has no stages to start from";
        return false;
    }
    std::vector<json> baseJson;
    for (const BaseStage& b : bases) {
        json j = json::parse(read(o.content / "templates" / (b.templ + ".json")), nullptr, false);
        if (!j.is_object()) {
            error = "cannot read templates/" + b.templ + ".json";
            return false;
        }
        baseJson.push_back(std::move(j));
    }
    const std::vector<bot::StagePicture> used = everyUsedPicture(o.content);
    // Starts equal to used and grows with each kept stage. The threads read used, which stays
    // fixed, while this list is touched by the calling thread alone.
    std::vector<bot::StagePicture> pictures = used;
    const unsigned jobs = std::max(1u, o.jobs);
    std::vector<std::unique_ptr<Workspace>> spaces;
    for (unsigned i = 0; i < jobs; ++i) {
        spaces.push_back(std::make_unique<Workspace>(o.content, i));
        if (!spaces.back()->ok()) {
            error = "cannot copy the content for the trials";
            return false;
        }
    }
    std::size_t bonusTurn = 0;
    double previous = f.previousFail;
    const std::size_t count = f.levels.size();
    for (std::size_t li = 0; li < count; ++li) {
        const int level = f.levels[li];
        // Runs from 0 at the first level to 1 at the last; a single level takes the first values.
        // From 3 to 5 stages over five levels, the second has t = 0.25, so 3.5, which lround makes
        // 4.
        const double t = count > 1 ? static_cast<double>(li) / static_cast<double>(count - 1) : 0.0;
        const int slots = static_cast<int>(std::lround(f.stagesFirst + t * (f.stagesLast - f.stagesFirst)));
        const double centre = f.failFirst + t * (f.failLast - f.failFirst);
        Target target = o.target;
        target.failMin = std::max(0.0, centre - f.band);
        target.failMax = std::min(1.0, centre + f.band);
        // Caps the climb from the rate the last written level reached; a negative previous means
        // there is none yet. Example: centre 0.6, band 0.1, previous 0.3 and rise 0.1 turn 0.5-0.7
        // into 0.2-0.4. The lower end moves along so that the band keeps its width, and below 0 it
        // simply stops limiting.
        if (f.maxRise > 0.0 && previous >= 0.0) {
            target.failMax = std::min(target.failMax, previous + f.maxRise);
            target.failMin = std::min(target.failMin, target.failMax - 2.0 * f.band);
        }
        std::vector<int> chosen(static_cast<std::size_t>(slots), -1);   // index into result.candidates
        std::vector<int> fallback(static_cast<std::size_t>(slots), -1); // nearest the band
        // Here candidates is a limit per slot. With 10 candidates and 4 per round, an open slot
        // gets 4, 4 and then 2 proposals.
        for (int round = 0; round * f.perRound < o.candidates; ++round) {
            std::vector<Candidate> batch;
            for (int k = 0; k < slots; ++k) {
                if (chosen[static_cast<std::size_t>(k)] >= 0) continue;
                for (int j = 0; j < f.perRound && round * f.perRound + j < o.candidates; ++j) {
                    const int n = round * f.perRound + j;
                    std::uint32_t seed = o.seed * 2654435761u;
                    // Mixes level, slot and number in turn, so a proposal does not depend on which
                    // other slots are still open or on how many threads run.
                    for (std::uint32_t v : {static_cast<std::uint32_t>(level), static_cast<std::uint32_t>(k),
                                            static_cast<std::uint32_t>(n)})
                        seed = (seed ^ v) * 16777619u + 40503u;
                    Candidate c;
                    c.number = n;
                    c.slot = k;
                    c.level = level;
                    c.name =
                        o.prefix + std::to_string(level) + "_" + std::to_string(k) + "_" + std::to_string(n);
                    const std::size_t b = seed % bases.size();
                    c.base = bases[b].templ;
                    c.maxStabs = f.stabs > 0 ? f.stabs : bases[b].maxStabs;
                    c.stage = propose(baseJson[b], seed, o.addProps);
                    batch.push_back(std::move(c));
                }
            }
            if (batch.empty()) break;
            std::atomic<std::size_t> next{0};
            auto work = [&](unsigned id) {
                for (std::size_t i = next++; i < batch.size(); i = next++)
                    spaces[id]->measureAt(batch[i], f.botWins, target, used, o.within);
            };
            std::vector<std::thread> threads;
            for (unsigned i = 1; i < std::min<unsigned>(jobs, static_cast<unsigned>(batch.size())); ++i)
                threads.emplace_back(work, i);
            work(0);
            for (std::thread& th : threads)
                th.join();
            for (Candidate& c : batch) {
                const std::size_t k = static_cast<std::size_t>(c.slot);
                // An earlier proposal of this same batch took the slot; this one is recorded but
                // not judged.
                if (chosen[k] >= 0) {
                    c.why = "slot already filled";
                } else {
                    // Faults that rule a stage out come first, with any fail rate allowed. What
                    // gets past them is wrong at most in its fail rate, and only such a proposal
                    // may become the fallback.
                    Target loose = target;
                    loose.failMin = 0.0;
                    loose.failMax = 1.0;
                    if (c.why.empty()) c.why = missesTarget(c.measures, loose);
                    if (c.why.empty())
                        for (const bot::StagePicture& p : pictures)
                            if (!bot::nearDuplicates({p, c.picture}, o.within).empty()) {
                                c.why = "near duplicate of " + p.templ;
                                break;
                            }
                    if (c.why.empty() && f.botWins && !c.botWon)
                        c.why = "the bot's grid does not win it (or its careless plan does)";
                    if (c.why.empty()) {
                        c.why = missesTarget(c.measures, target);
                        // How far a fail rate is from the band.
                        auto off = [&](const Candidate& x) {
                            const double r = x.measures.naiveFailRate();
                            // Zero on the band, otherwise the distance to the nearer edge: for
                            // 0.4-0.6 a rate of 0.7 is 0.1 off.
                            return std::max({0.0, target.failMin - r, r - target.failMax});
                        };
                        if (c.why.empty()) {
                            c.kept = true;
                            c.why = "kept";
                            // The size is the index this candidate gets from the push_back below.
                            // Indices are kept instead of pointers because the vector may move its
                            // elements as it grows.
                            chosen[k] = static_cast<int>(result.candidates.size());
                            pictures.push_back(c.picture);
                        } else if (fallback[k] < 0 ||
                                   off(c) < off(result.candidates[static_cast<std::size_t>(fallback[k])])) {
                            // The comparison is strict, so of two equally near proposals the
                            // earlier one stays.
                            fallback[k] = static_cast<int>(result.candidates.size());
                        }
                    }
                }
                result.candidates.push_back(std::move(c));
                if (progress) progress(result.candidates.back());
            }
            if (std::all_of(chosen.begin(), chosen.end(), [](int i) { return i >= 0; })) break;
        }
        // A slot no proposal filled on the band takes the sound proposal nearest to it, unless it
        // shows the picture of one kept since.
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            if (chosen[k] >= 0 || fallback[k] < 0) continue;
            Candidate& c = result.candidates[static_cast<std::size_t>(fallback[k])];
            // Checked again because other slots, here or in a later round, may have kept a similar
            // stage after this fallback was noted.
            const bool fresh =
                std::none_of(pictures.begin(), pictures.end(), [&](const bot::StagePicture& p) {
                    return !bot::nearDuplicates({p, c.picture}, o.within).empty();
                });
            if (!fresh) continue;
            c.kept = true;
            c.why = "kept off the band (" + c.why + ")";
            chosen[k] = fallback[k];
            pictures.push_back(c.picture);
            // This candidate was reported once already, when it was turned down, so the callback
            // sees it a second time, now as kept.
            if (progress) progress(c);
        }
        json list = json::array();
        char letter = 'a';
        int tries = 0, fails = 0;
        for (int i : chosen) {
            if (i < 0) continue;
            Candidate& c = result.candidates[static_cast<std::size_t>(i)];
            tries += c.measures.naiveTries;
            fails += c.measures.naiveFails;
            // Letters are given to filled slots in order, without gaps: if slot 1 of three stays
            // open, the stages are a and b.
            const std::string name = o.prefix + std::to_string(level) + "_" + std::string(1, letter++);
            // The final name replaces the trial name before the summary is made, so the summary
            // matches the files.
            c.name = name;
            ++result.kept;
            if (!write(o.out / "templates" / "stages" / (name + ".json"), stageText(c.stage))) {
                error = "cannot write " + (o.out / "templates" / "stages" / (name + ".json")).string();
                return false;
            }
            list.push_back({{"Stage", "stages/" + name}, {"MaxStabCount", c.maxStabs}, {"IsBonus", false}});
        }
        // A level without stages gets no record, and previous keeps the rate of the last level
        // written. The candidate passed here serves the message alone and does not enter the
        // result.
        if (list.empty()) {
            if (progress) {
                Candidate none;
                none.level = level;
                none.why = "level left unwritten: no proposal filled any slot";
                progress(none);
            }
            continue;
        }
        // Pools the tries of all chosen stages: 3 fails of 10 and 5 of 10 give 0.4. It is the rate
        // reached, not the one aimed at, that limits the next level.
        if (tries > 0) previous = static_cast<double>(fails) / tries;
        // The turn moves on just when a bonus is placed, so the bonus list is used in rotation
        // over the levels that get one.
        if (!f.bonus.empty() && f.bonusEvery > 0 && level % f.bonusEvery == 0) {
            const std::string& b = f.bonus[bonusTurn++ % f.bonus.size()];
            const auto colon = b.find(':');
            // An entry reads "stage" or "stage:kind". Without a colon substr(0, npos) takes the
            // whole text and no BonusKind is set. The stab count is copied from the level's last
            // ordinary stage.
            json entry = {{"Stage", b.substr(0, colon)},
                          {"MaxStabCount", list.back()["MaxStabCount"]},
                          {"IsBonus", true}};
            if (colon != std::string::npos) entry["BonusKind"] = b.substr(colon + 1);
            list.push_back(entry);
        }
        const fs::path file = o.out / "resources" / "Config" / ("Level" + std::to_string(level) + ".json");
        // The record follows its stage files, so it names no new stage that is not yet written.
        if (!write(file, stageText(json{{"type", "LevelConfig"}, {"Stages", list}}))) {
            error = "cannot write " + file.string();
            return false;
        }
    }
    if (!write(o.out / "levelgen.json", stageText(summaryOf(result, o)))) {
        error = "cannot write " + (o.out / "levelgen.json").string();
        return false;
    }
    return true;
}

} // namespace sb::levelgen
