#pragma once

#include "platform/scene/Component.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sb {

// Holder of the store's enumerations. Their member names double as text: the store names
// scene objects after them, accepts them as strings and prints them in its log lines.
class ZenkEnums : public Component {
public:
    enum class CategoryMain { Knife = 0, Particle = 1 };
    enum class CategorySub { Common = 0, Uncommon = 1, Heroes = 2, Legendary = 3 };
    enum class PaymentType { Coin = 0, Key = 1, RewardedAd = 2 };

    // Members in declared order: every walk over the categories takes them this way.
    static constexpr std::array<CategoryMain, 2> kMains{CategoryMain::Knife, CategoryMain::Particle};
    static constexpr std::array<CategorySub, 4> kSubs{CategorySub::Common, CategorySub::Uncommon,
                                                      CategorySub::Heroes, CategorySub::Legendary};
    static constexpr std::array<PaymentType, 3> kPayments{PaymentType::Coin, PaymentType::Key,
                                                          PaymentType::RewardedAd};
};

using CategoryMain = ZenkEnums::CategoryMain;
using CategorySub = ZenkEnums::CategorySub;
using PaymentType = ZenkEnums::PaymentType;

// Member names; a value outside the members prints as its decimal number.
std::string enumName(CategoryMain v);
std::string enumName(CategorySub v);
std::string enumName(PaymentType v);

// A member name, or a decimal number that is a member's value; nothing otherwise.
std::optional<CategoryMain> parseCategoryMain(std::string_view text);
bool isCategoryMain(int value);

} // namespace sb
