#pragma once
// What a parked dialog's wait watches besides the user's Close: a descriptor
// that becomes readable when devices may have arrived, and what to do then.

#include <functional>

struct ArrivalWatch {
    int fd = -1;
    // Takes what came on `fd`; true when the dialog took an arrival (its
    // timer now runs, and the wait ends without a close).
    std::function<bool()> ready;
};
