#include "platform/engine/Engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

using namespace sb;
namespace fs = std::filesystem;

namespace {

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.insert(e.path().filename().string());
    return out;
}

TEST(DataFolder, TemporariesOfInterruptedSavesAreRemovedAtStart) {
    const fs::path dir =
        fs::temp_directory_path() / ("sandbag-datafolder-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "sub.tmp-abc123");
    // What a kill between a save's create and its rename leaves behind, next to files that only
    // look alike and must stay.
    for (const char* name :
         {"advertising_id.tmp-Ab3dE9", "tw_an_el5.tmp-000000", "ads-journal.jsonl.tmp-zZ9zZ9",
          "advertising_id", "notes.tmp-1", ".tmp-abcdef", "x.tmp-abc-12", "y.tmp-abcdefg"}) {
        std::ofstream(dir / name) << "x";
    }
    {
        Engine::Options o;
        o.dataDir = dir;
        Engine engine(o);
    }
    std::set<std::string> left = namesIn(dir);
    for (const char* db : {"settings.db", "settings.db-wal", "settings.db-shm"})
        left.erase(db);
    EXPECT_EQ(left, (std::set<std::string>{"advertising_id", "notes.tmp-1", ".tmp-abcdef", "x.tmp-abc-12",
                                           "y.tmp-abcdefg", "sub.tmp-abc123"}));
    fs::remove_all(dir);
}

} // namespace
