#pragma once
// A clock whose time moves only when somebody sleeps on it. With a time scale
// above 0 each sleep also waits for real (scaled), so a simulated run can be
// watched; the virtual time it reports stays exact either way.

#include "host/ZQ_Clock.h"

#include <functional>

class VirtualClock final : public ZQ_Clock {
public:
    // realSleep receives the scaled number of real milliseconds to wait.
    using RealSleep = std::function<void(double ms)>;

    VirtualClock() = default;
    VirtualClock(double timeScale, RealSleep realSleep);

    std::uint64_t NowMs() override { return now_; }
    void Sleep(std::uint32_t ms) override;
    void Advance(std::uint64_t ms) { now_ += ms; }

    std::uint64_t SleptMs() const { return slept_; }

private:
    std::uint64_t now_ = 0;
    std::uint64_t slept_ = 0;
    double timeScale_ = 0.0;
    RealSleep realSleep_;
};
