#include "Player.h"

#include "Curve.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>

#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sb::bot {

namespace fs = std::filesystem;

namespace {

constexpr double kStart = 1.1;     // the stage is loaded alone at 0.4 s; the camera has arrived
constexpr double kMaxAfter = 10.0; // game seconds a trial runs after its last step
constexpr float kStep = 0.1f;      // of the sweeps in y, depth and x (8.3 px)
constexpr float kDepthFrom = -0.6f, kDepthTo = 2.6f; // knife x at the deepest point
constexpr double kDelayStep = 0.1;
constexpr int kDelayCount = 31; // 0 .. 3 s
constexpr int kNaive = 16;

// The widest run of true values; `centre` gets the middle index of the first such run.
int widest(const std::vector<bool>& wins, int* centre = nullptr) {
    int best = 0, run = 0;
    for (std::size_t i = 0; i < wins.size(); ++i) {
        run = wins[i] ? run + 1 : 0;
        if (run > best) {
            best = run;
            if (centre) *centre = static_cast<int>(i) - (run - 1) / 2;
        }
    }
    return best;
}

float at(float from, int i) {
    return from + kStep * static_cast<float>(i);
}

int steps(float from, float to) {
    return static_cast<int>(std::floor((to - from) / kStep + 0.5f)) + 1;
}

struct Kind {
    std::string name;
    Plan::Side side;
    float depth;
    float speed;
    bool twice; // a second stab at the same height
};

// The move kinds swept in y, placed on the stage's bag: a stab half a unit into the right face
// and a deep one through most of the bag, the round to the left face, both faces in one gesture,
// a stab through the whole bag and two stabs at one height. A prep combines with the first four.
std::vector<Kind> kindsFor(const BagBox& bag) {
    const float in = bag.right - 0.5f;
    // Plans mirror the left face's depth about x = 1.
    const float leftIn = 2.f - (bag.left + 0.5f);
    return {{"stab", Plan::Side::Right, in, 6.f, false},
            {"deep stab", Plan::Side::Right, bag.left + 0.3f, 6.f, false},
            {"left stab", Plan::Side::Left, leftIn, 15.f, false},
            {"both faces", Plan::Side::Both, in, 15.f, false},
            {"through-stab", Plan::Side::Right, bag.left - 0.4f, 6.f, false},
            {"double stab", Plan::Side::Right, in, 6.f, true}};
}

Plan kindPlan(const Kind& k, float y, const Prep& prep) {
    Plan p;
    p.side = k.side;
    p.y = y;
    p.depth = k.depth;
    p.speed = k.speed;
    p.prep = prep;
    if (k.twice) p.extraStabs = {y};
    return p;
}

Plan slash(float x, const BagBox& bag) {
    Plan p;
    p.path = {{3.2f, bag.top + 0.3f}, {x, bag.top + 0.3f}, {x, bag.bottom - 0.3f}, {3.2f, bag.bottom - 0.3f}};
    p.speed = 6.f;
    char b[64];
    std::snprintf(b, sizeof b, "slash down at x %.2f", static_cast<double>(x));
    p.name = b;
    return p;
}

std::string prepName(const Prep& p) {
    switch (p.kind) {
    case Prep::Kind::None:
        return "";
    case Prep::Kind::Hold:
        return "hold " + std::to_string(static_cast<int>(p.seconds * 10 + 0.5)) + "/10 s, ";
    case Prep::Kind::Drag:
        return "drag, ";
    case Prep::Kind::Tap:
        return "tap, ";
    }
    return "";
}

} // namespace

// The same moves on every stage, whatever its bag: what a player who found one trick would try.
std::vector<Plan> cheesePlans() {
    const BagBox shipped; // the bag of most stages
    const std::vector<Kind> kinds = kindsFor(shipped);
    std::vector<Plan> out;
    Plan right = kindPlan(kinds[0], 2.2f, {});
    right.name = "right y 2.20";
    out.push_back(right);
    Plan s = slash(1.0f, shipped);
    s.name = "slash down inside the bag";
    out.push_back(s);
    Plan through = kindPlan(kinds[4], 2.2f, {});
    through.name = "stab straight through at y 2.20";
    out.push_back(through);
    Plan twice = kindPlan(kinds[0], 2.2f, {});
    twice.extraStabs = {3.0f};
    twice.name = "double stab 2.20 then 3.00";
    out.push_back(twice);
    Plan left = kindPlan(kinds[2], 2.2f, {});
    left.name = "left y 2.20";
    out.push_back(left);
    Plan both = kindPlan(kinds[3], 2.2f, {});
    both.name = "both faces 2.20/2.05";
    out.push_back(both);
    return out;
}

std::vector<std::string> cheeseNames() {
    std::vector<std::string> out;
    for (const Plan& p : cheesePlans())
        out.push_back(p.name);
    return out;
}

PlayerMeasures measureStage(const fs::path& content, const StageInfo& st) {
    const auto t0 = std::chrono::steady_clock::now();
    PlayerMeasures m;
    m.level = st.level;
    m.stage = st.index;
    m.templ = st.path;
    m.bonus = st.bonus;
    const auto mech = mechanicsOf(content, st.path);
    m.moving = std::find(mech.begin(), mech.end(), "moving bucket") != mech.end() ||
               std::find(mech.begin(), mech.end(), "moving bag") != mech.end();
    StageTrials trials(st.level, st.index, content);
    auto won = [&](const Plan& plan) {
        ++m.trials;
        return trials.play(plan, kStart, kMaxAfter).won;
    };

    const BagBox bag = bagOf(st.level, st.index, content);
    const std::vector<Kind> kinds = kindsFor(bag);
    const float yFrom = bag.bottom - 0.2f;
    const int yCount = steps(yFrom, bag.top + 0.2f);
    auto px = [](int run) { return std::round(run * kStep * kPixelsPerUnit * 10.0) / 10.0; };

    // y: every move kind, and every prep with the first four.
    const auto preps = prepsOf(st.level, st.index, {}, kStart, true, content);
    int bestRun = 0;
    Plan bestPlan;
    for (const Prep& prep : preps) {
        const std::size_t count = prep.kind == Prep::Kind::None ? kinds.size() : 4;
        for (std::size_t k = 0; k < count; ++k) {
            std::vector<bool> wins(static_cast<std::size_t>(yCount));
            for (int i = 0; i < yCount; ++i)
                wins[static_cast<std::size_t>(i)] = won(kindPlan(kinds[k], at(yFrom, i), prep));
            int centre = 0;
            const int run = widest(wins, &centre);
            if (run > 0) ++m.ideas;
            if (run > bestRun) {
                bestRun = run;
                bestPlan = kindPlan(kinds[k], at(yFrom, centre), prep);
                m.bestIdea = prepName(prep) + kinds[k].name;
            }
        }
    }
    m.windowY = px(bestRun);

    // x: a slash down through the bag.
    {
        const float xFrom = bag.left + 0.05f;
        const int count = steps(xFrom, bag.right - 0.05f);
        std::vector<bool> wins(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            wins[static_cast<std::size_t>(i)] = won(slash(at(xFrom, i), bag));
        const int run = widest(wins);
        if (run > 0) ++m.ideas;
        m.windowX = px(run);
    }

    // Depth and time, around the middle of the widest window in y.
    if (bestRun > 0) {
        const int count = steps(kDepthFrom, kDepthTo);
        std::vector<bool> wins(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            Plan p = bestPlan;
            p.depth = at(kDepthFrom, i);
            wins[static_cast<std::size_t>(i)] = won(p);
        }
        m.windowDepth = px(widest(wins));
        if (m.moving) {
            std::vector<bool> late(kDelayCount);
            for (int i = 0; i < kDelayCount; ++i) {
                Plan p = bestPlan;
                p.delay = kDelayStep * i;
                late[static_cast<std::size_t>(i)] = won(p);
            }
            m.windowTime = std::round(widest(late) * kDelayStep * 100.0) / 100.0;
        }
    } else if (m.moving) {
        m.windowTime = 0.0;
    }

    // The naive player: random cuts at the bag until the cuts run out; seeded by the stage.
    std::mt19937 rng(static_cast<std::uint32_t>(st.level * 1009 + st.index * 7919 + 12345));
    std::uniform_real_distribution<float> y(bag.bottom, bag.top);
    std::uniform_real_distribution<float> depth(0.1f, 0.6f);
    std::uniform_real_distribution<double> delay(0.0, 1.5);
    for (int i = 0; i < kNaive; ++i) {
        Plan p;
        p.side = rng() % 2 == 0 ? Plan::Side::Right : Plan::Side::Left;
        p.speed = p.side == Plan::Side::Right ? 6.f : 15.f;
        p.y = y(rng);
        const float in = depth(rng);
        p.depth = p.side == Plan::Side::Right ? bag.right - in : 2.f - (bag.left + in);
        p.delay = delay(rng);
        for (int c = 1; c < std::max(1, st.maxStabs); ++c)
            p.extraStabs.push_back(y(rng));
        ++m.naiveTries;
        m.naiveFails += won(p) ? 0 : 1;
    }

    for (const Plan& p : cheesePlans())
        m.cheese.push_back({p.name, won(p)});
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return m;
}

namespace {

// A worker's record of one stage: its index, trials and seconds, then its figures as a report.
struct Header {
    std::uint32_t index = 0;
    std::int32_t trials = 0;
    double seconds = 0.0;
    std::uint32_t length = 0;
};

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Takes the whole records at the front of `bytes` into `out`; false on a record that does not parse.
bool takeRecords(std::string& bytes, std::vector<PlayerMeasures>& out, std::vector<bool>& done) {
    while (bytes.size() >= sizeof(Header)) {
        Header h;
        std::memcpy(&h, bytes.data(), sizeof h);
        if (bytes.size() < sizeof h + h.length) return true;
        std::string digest, error;
        std::vector<PlayerMeasures> one;
        if (h.index >= out.size() || !parseMeasures(bytes.substr(sizeof h, h.length), digest, one, error) ||
            one.size() != 1)
            return false;
        one[0].trials = h.trials;
        one[0].seconds = h.seconds;
        out[h.index] = std::move(one[0]);
        done[h.index] = true;
        bytes.erase(0, sizeof h + h.length);
    }
    return true;
}

} // namespace

std::vector<PlayerMeasures> measureStages(const fs::path& content, const std::vector<StageInfo>& stages,
                                          unsigned jobs) {
    std::vector<PlayerMeasures> out(stages.size());
    std::vector<bool> done(stages.size(), false);
    const unsigned n = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(stages.size())));
    // The next stage to take, shared by the workers.
    void* shared = n > 1 ? ::mmap(nullptr, sizeof(std::atomic<std::uint32_t>), PROT_READ | PROT_WRITE,
                                  MAP_SHARED | MAP_ANONYMOUS, -1, 0)
                         : MAP_FAILED;
    if (shared != MAP_FAILED) {
        auto* next = new (shared) std::atomic<std::uint32_t>(0);
        std::fflush(nullptr); // a worker's copy of unwritten output must not be written twice
        std::vector<pid_t> workers;
        std::vector<pollfd> pipes;
        for (unsigned w = 0; w < n; ++w) {
            int fds[2];
            if (::pipe(fds) != 0) break;
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(fds[0]);
                for (pollfd& p : pipes)
                    ::close(p.fd);
                for (std::uint32_t i = (*next)++; i < stages.size(); i = (*next)++) {
                    const PlayerMeasures m = measureStage(content, stages[i]);
                    const std::string text = measuresText("", {m});
                    Header h{i, m.trials, m.seconds, static_cast<std::uint32_t>(text.size())};
                    if (!writeAll(fds[1], reinterpret_cast<const char*>(&h), sizeof h) ||
                        !writeAll(fds[1], text.data(), text.size()))
                        ::_exit(1);
                }
                ::_exit(0);
            }
            ::close(fds[1]);
            if (pid < 0) {
                ::close(fds[0]);
                break;
            }
            workers.push_back(pid);
            pipes.push_back({fds[0], POLLIN, 0});
        }
        std::vector<std::string> bytes(pipes.size());
        std::size_t open = pipes.size();
        while (open > 0) {
            if (::poll(pipes.data(), pipes.size(), -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (std::size_t i = 0; i < pipes.size(); ++i) {
                if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
                char buf[16384];
                const ssize_t got = ::read(pipes[i].fd, buf, sizeof buf);
                if (got < 0 && errno == EINTR) continue;
                if (got > 0) {
                    bytes[i].append(buf, static_cast<std::size_t>(got));
                    if (takeRecords(bytes[i], out, done)) continue;
                }
                ::close(pipes[i].fd);
                pipes[i].fd = -1;
                --open;
            }
        }
        for (const pollfd& p : pipes)
            if (p.fd >= 0) ::close(p.fd);
        for (pid_t pid : workers)
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        ::munmap(shared, sizeof(std::atomic<std::uint32_t>));
    }
    // Whatever no worker delivered (none could start, or one died) is measured here.
    for (std::size_t i = 0; i < stages.size(); ++i)
        if (!done[i]) out[i] = measureStage(content, stages[i]);
    return out;
}

std::vector<StageInfo> sampleStages(const std::vector<StageInfo>& stages, std::size_t more, unsigned seed,
                                    int worldLevels) {
    std::vector<bool> taken(stages.size(), false);
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        taken[i] = stages[i].index == 0 && (stages[i].level - 1) % worldLevels == 0;
        if (!taken[i]) rest.push_back(i);
    }
    // mt19937's numbers are the same everywhere (a distribution's are not).
    std::mt19937 rng(seed);
    for (std::size_t n = 0; n < more && !rest.empty(); ++n) {
        const std::size_t at = rng() % rest.size();
        taken[rest[at]] = true;
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(at));
    }
    std::vector<StageInfo> out;
    for (std::size_t i = 0; i < stages.size(); ++i)
        if (taken[i]) out.push_back(stages[i]);
    return out;
}

std::string measuresLine(const PlayerMeasures& m) {
    char b[512];
    std::string cheese;
    for (const Cheese& c : m.cheese)
        if (c.wins) cheese += (cheese.empty() ? "" : ", ") + c.name;
    std::snprintf(b, sizeof b,
                  "level %d stage %d (%s)%s: window y %.0f px, depth %.0f px, x %.0f px, time %s | best %s | "
                  "ideas %d | naive fails %d/%d | cheese %s | %d trials, %.1f s",
                  m.level, m.stage + 1, fs::path(m.templ).filename().string().c_str(),
                  m.bonus ? " bonus" : "", m.windowY, m.windowDepth, m.windowX,
                  m.windowTime < 0 ? "still" : (std::to_string(m.windowTime).substr(0, 4) + " s").c_str(),
                  m.bestIdea.empty() ? "none" : m.bestIdea.c_str(), m.ideas, m.naiveFails, m.naiveTries,
                  cheese.empty() ? "none" : cheese.c_str(), m.trials, m.seconds);
    return b;
}

} // namespace sb::bot
