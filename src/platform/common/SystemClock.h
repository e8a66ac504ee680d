#pragma once
// The real clock of a real run: steady time and real sleeps.

#include "host/ZQ_Clock.h"

class SystemClock final : public ZQ_Clock {
public:
    std::uint64_t NowMs() override;
    void Sleep(std::uint32_t ms) override;
};
