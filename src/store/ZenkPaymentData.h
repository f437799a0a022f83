#pragma once

#include "platform/content/Prefab.h"
#include "store/ZenkEnums.h"

#include <string>

namespace sb {

// One kind of payment: its type and the icon shown next to prices and chest amounts of it.
struct ZenkPaymentData {
    // A price: the kind of payment (may be absent) and the amount in units of that kind.
    struct Payment {
        RecordRef<ZenkPaymentData> paymentData;
        int required = 0;
    };

    PaymentType paymentType = PaymentType::Coin;
    std::string paymentIcon; // sprite name
};

using Payment = ZenkPaymentData::Payment;

} // namespace sb
