/*
 * Turns the store's enum values into their names and text back into values. Names and members sit
 * in parallel arrays matched by position, which both directions rely on.
 */
#include "store/ZenkEnums.h"

#include <charconv>

namespace sb {

namespace {
// The shared N rejects tables of unequal length at compile time, but not a wrong order, which
// would give wrong names.
template <class E, std::size_t N>
std::string nameIn(E v, const std::array<E, N>& members, const std::array<const char*, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
        if (members[i] == v) return names[i];
    }
    return std::to_string(static_cast<int>(v));
}
constexpr std::array<const char*, 2> kMainNames{"Knife", "Particle"};
constexpr std::array<const char*, 4> kSubNames{"Common", "Uncommon", "Heroes", "Legendary"};
constexpr std::array<const char*, 3> kPaymentNames{"Coin", "Key", "RewardedAd"};
} // namespace

std::string enumName(CategoryMain v) {
    return nameIn(v, ZenkEnums::kMains, kMainNames);
}
std::string enumName(CategorySub v) {
    return nameIn(v, ZenkEnums::kSubs, kSubNames);
}
std::string enumName(PaymentType v) {
    return nameIn(v, ZenkEnums::kPayments, kPaymentNames);
}

bool isCategoryMain(int value) {
    for (CategoryMain m : ZenkEnums::kMains) {
        if (static_cast<int>(m) == value) return true;
    }
    return false;
}

std::optional<CategoryMain> parseCategoryMain(std::string_view text) {
    for (std::size_t i = 0; i < kMainNames.size(); ++i) {
        if (text == kMainNames[i]) return ZenkEnums::kMains[i];
    }
    // No name matched, which includes a different case such as "knife". As a number, "1" gives
    // Particle, while "2" and "1x" give nothing.
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !isCategoryMain(value)) return std::nullopt;
    return static_cast<CategoryMain>(value);
}

} // namespace sb
