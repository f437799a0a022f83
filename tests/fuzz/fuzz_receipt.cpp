// libFuzzer target for purchase receipts: the input is the receipt text a store hands over
// (JSON with the purchase data and signature as JSON text inside), logged with a purchase, which
// checks it and passes it to the attribution stand-in's validation; its answer is delivered a few
// frames later.

#include "analytics/Analytics.h"
#include "platform/attribution/AttributionB.h"
#include "platform/engine/Engine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {

sb::Engine& engine() {
    static const auto e = [] {
        sb::Engine::Options o;
        o.headless = true;
        auto made = std::make_unique<sb::Engine>(o);
        sb::AttributionB::of(*made).initSDK("fuzz-dev-key", "ConversionDataReceiver");
        return made;
    }();
    return *e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sb::Engine& e = engine();
    e.log().clearRecent();
    const std::string_view receipt(reinterpret_cast<const char*>(data), size);
    sb::Analytics::LogPurchase("fuzz.sku", 0.99, "USD", receipt, "fuzz-public-key");
    for (int i = 0; i < 3; ++i)
        e.frame(sb::Engine::kHeadlessStep);
    return 0;
}
