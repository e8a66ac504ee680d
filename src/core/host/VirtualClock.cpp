/*
 * Sleep advances virtual time and the slept total, then waits ms times the scale for real when
 * scaled.
 */
#include "host/VirtualClock.h"

#include <utility>

VirtualClock::VirtualClock(double timeScale, RealSleep realSleep)
    : timeScale_(timeScale), realSleep_(std::move(realSleep)) {}

void VirtualClock::Sleep(std::uint32_t ms) {
    now_ += ms;
    slept_ += ms;
    if (timeScale_ > 0.0 && realSleep_) realSleep_(static_cast<double>(ms) * timeScale_);
}
