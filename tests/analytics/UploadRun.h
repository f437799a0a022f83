#pragma once

// A game run against a data folder and an upload endpoint, stepped on the fixed headless step.

#include "analytics/Analytics.h"
#include "platform/engine/Engine.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sb {

using namespace std::chrono_literals;

// A game run on a fixed step whose frames also give the network a moment of wall time.
class UploadRun {
public:
    UploadRun(const std::filesystem::path& data, const std::string& endpoint, float pushInterval = 3.f) {
        Engine::Options o;
        o.contentDir = SANDBAG_CONTENT_DIR;
        o.dataDir = data;
        engine = std::make_unique<Engine>(o);
        engine->log().subscribe([this](const LogMessage& m) {
            if (m.message.find("API ERROR") != std::string::npos) failures.push_back(engine->time().time);
            lines.push_back(m.message);
        });
        Analytics::SetEndpointBaseUrl(endpoint);
        Analytics::Builder().settings.PushInterval = pushInterval;
        Analytics::Builder().Build();
    }
    ~UploadRun() { engine->quit(); }

    // Steps frames until the predicate holds (true) or the game time passes `limit` (false).
    template <class P>
    bool runUntil(P&& pred, double limit) {
        while (engine->time().time < limit) {
            engine->frame(Engine::kHeadlessStep);
            // A request starts inside a frame and answers in a later one at the earliest.
            const bool running = Analytics::IsRequestRunning();
            if (running && !wasRunning) {
                starts.push_back(engine->time().time);
                startFrames.push_back(engine->time().frameCount);
            }
            if (!running && wasRunning) endFrames.push_back(engine->time().frameCount);
            wasRunning = running;
            if (pred()) return true;
            if (running || !sleepOnlyInFlight) std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    void runFor(double seconds) {
        runUntil([] { return false; }, engine->time().time + seconds);
    }

    // How many lines of the log so far hold `part`.
    int linesWith(const std::string& part) const {
        int n = 0;
        for (const auto& l : lines)
            n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    std::unique_ptr<Engine> engine;
    std::vector<std::string> lines;
    std::vector<double> failures; // game time of each failed attempt's answer
    std::vector<double> starts;   // game time of each attempt's start
    std::vector<std::int64_t> startFrames, endFrames;
    bool wasRunning = false;
    // Frames without a request in flight run without a pause (long stretches of game time).
    bool sleepOnlyInFlight = false;
};

} // namespace sb
