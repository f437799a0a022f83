/*
 * Supplies what a store test needs before its first assertion. TempContent writes JSON records
 * into a folder of its own and can copy in a template from the real content; makeEngine then
 * starts an engine on that folder with the UI, HUD and store types registered. BusCounter is a
 * component that a test adds to the world to see how often one event is raised.
 */
#pragma once

// A content folder made per test (payment, category and item records, the shipped store
// template) and an engine over it with every type the store needs.

#include "core/EventManager.h"
#include "hud/HudTypes.h"
#include "platform/content/Registration.h"
#include "platform/engine/Engine.h"
#include "platform/ui/UiTypes.h"
#include "store/StoreTypes.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace storetest {

namespace fs = std::filesystem;
using nlohmann::json;

class TempContent {
public:
    TempContent() {
        // The process id keeps parallel test processes apart and the counter keeps folders within
        // one process apart, for example sb_store_test_412_0 and then sb_store_test_412_1.
        static std::atomic<int> counter{0};
        dir = fs::temp_directory_path() /
              ("sb_store_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // Process ids are reused, so a folder left by a run that died could still hold records
        // that would mix with this test's.
        fs::remove_all(dir);
        fs::create_directories(dir / "resources");
        fs::create_directories(dir / "templates");
    }
    ~TempContent() {
        // With an error code remove_all reports trouble instead of throwing, which in a destructor
        // would end the program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A copy would share dir, and the first of the two destroyed would delete the other's records.
    TempContent(const TempContent&) = delete;
    TempContent& operator=(const TempContent&) = delete;

    void write(const std::string& resourcePath, const json& doc) const {
        const fs::path p = dir / "resources" / (resourcePath + ".json");
        fs::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete when
        // write() returns.
        std::ofstream(p) << doc.dump(2);
    }
    // "" for no payment record.
    static json price(const std::string& kind, int required) {
        // A null value, rather than a missing key, stands for no record; required is written
        // either way.
        return {{"paymentData", kind.empty() ? json(nullptr) : json("_ZenkPaymentData/" + kind)},
                {"required", required}};
    }
    void payments() const {
        for (const char* kind : {"Coin", "Key", "RewardedAd"})
            write(std::string("_ZenkPaymentData/") + kind, {{"type", "ZenkPaymentData"},
                                                            {"paymentType", kind},
                                                            {"paymentIcon", std::string("icon_") + kind}});
    }
    void category(const std::string& name, const std::string& main, const std::string& sub,
                  const std::string& kind, int required, bool randomBuy = true, bool watchAd = false,
                  bool progress = false) const {
        write("_ZenkCategoryData/" + name, {{"type", "ZenkCategoryData"},
                                            {"categoryMain", main},
                                            {"categorySub", sub},
                                            {"randomBuyButton", randomBuy},
                                            {"watchAdButton", watchAd},
                                            {"showProgressUI", progress},
                                            {"payment", price(kind, required)},
                                            {"infoText", "info " + name}});
    }
    void item(int id, const std::string& categoryName, const std::string& kind, int required,
              bool soldAlone = true, bool equipAfterBuy = false) const {
        char file[32];
        // Four digits make path order match id order, so Item0002 sorts before Item0010. The fixed
        // part is 18 characters and an int needs at most 11, which fits the buffer with its
        // terminator.
        std::snprintf(file, sizeof file, "_ZenkItemData/Item%04d", id);
        write(file, {{"type", "ZenkItemData"},
                     {"categoryData", "_ZenkCategoryData/" + categoryName},
                     {"itemID", id},
                     {"itemName", "item " + std::to_string(id)},
                     {"itemIcon", "icon_" + std::to_string(id)},
                     {"equipAfterBuy", equipAfterBuy},
                     {"soldAlone", soldAlone},
                     {"payment", price(kind, required)}});
    }
    void shippedTemplate(const std::string& path) const {
        const fs::path to = dir / "templates" / (path + ".json");
        fs::create_directories(to.parent_path());
        fs::copy_file(fs::path(SANDBAG_CONTENT_DIR) / "templates" / (path + ".json"), to,
                      fs::copy_options::overwrite_existing);
    }

    fs::path dir;
};

inline std::unique_ptr<sb::Engine> makeEngine(const fs::path& contentDir, std::uint64_t seed = 1) {
    sb::Engine::Options o;
    o.contentDir = contentDir;
    o.seed = seed;
    auto e = std::make_unique<sb::Engine>(o);
    sb::registerUiTypes(e->registry());
    sb::registerHudTypes(e->registry());
    sb::registerStoreTypes(e->registry());
    return e;
}

// Counts raises of one bus event.
class BusCounter : public sb::Component {
public:
    int count = 0;
    void onCreate() override {
        // Raises before this component is created are not counted, so the counter must exist
        // before the action under test.
        sb::EventManager::AddListener(sb::EventName::SkinsPanelGameStop, this, &BusCounter::Heard);
    }
    void Heard(sb::EventParam) { ++count; }
};

} // namespace storetest
