#pragma once
// Time as the core sees it. Every pause of the procedure goes through here,
// so tests and simulations run on a virtual clock and never sleep for real.

#include <cstdint>

class ZQ_Clock {
public:
    virtual ~ZQ_Clock() = default;
    // Milliseconds since an arbitrary start; never goes backwards.
    virtual std::uint64_t NowMs() = 0;
    virtual void Sleep(std::uint32_t ms) = 0;
};
