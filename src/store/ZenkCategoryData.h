#pragma once

#include "platform/ui/BindableEvent.h"
#include "store/ZenkEnums.h"
#include "store/ZenkPaymentData.h"

#include <string>

namespace sb {

// One store panel: a pair of main and sub category, which of the panel's controls it shows,
// and the payment kind of purchases made through it (the random buy).
struct ZenkCategoryData {
    CategoryMain categoryMain = CategoryMain::Knife;
    CategorySub categorySub = CategorySub::Common;
    bool randomBuyButton = false;
    bool watchAdButton = false;
    bool showProgressUI = false;
    // Its `required` is only the price printed on the random-buy button; what a purchase
    // takes is always the item's own price.
    Payment payment;
    std::string infoText;
    // Records are shared, read-only designer data; their events are the one part that code
    // may extend at run time.
    mutable BindableEvent<> onDraw;
};

} // namespace sb
