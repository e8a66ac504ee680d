/*
 * Adapts the simulated bus to the program's ZQ_IO interface: every SimIO call is passed unchanged
 * to the SimBus it was made with, which holds all handle, presence and trace state. The HID walk
 * is answered from a list of paths taken once, when the walk is opened.
 */
#include "sim/SimIO.h"

#include "sim/SimBus.h"

#include <utility>
#include <vector>

namespace sim {
namespace {

// The interfaces present when the walk was opened, in bus order.
class SimHidWalk final : public ZQ_HID_Walk {
public:
    // Keeps the paths as they were when the walk was opened, so interfaces that arrive or leave
    // later do not change a walk already under way.
    explicit SimHidWalk(std::vector<std::string> paths) : paths_(std::move(paths)) {}

    // Any index at or past the end ends the walk, index 0 included when no interface was present.
    HidWalkMember Member(std::uint32_t index) override {
        if (index >= paths_.size()) return {HidWalkStatus::End, {}};
        return {HidWalkStatus::Path, paths_[index]};
    }

private:
    std::vector<std::string> paths_;
};

}  // namespace

ZQ_Handle SimIO::OpenDriver(int number, std::uint32_t flags) { return bus_.OpenDriver(number, flags); }

ZQ_Handle SimIO::OpenDevice(const std::string& path, std::uint32_t flags) { return bus_.OpenDevice(path, flags); }

bool SimIO::Close(ZQ_Handle handle) { return bus_.Close(handle); }

bool SimIO::Read(ZQ_Handle handle, std::span<std::uint8_t> buffer, std::uint32_t* transferred) {
    return bus_.Read(handle, buffer, transferred);
}

bool SimIO::Write(ZQ_Handle handle, std::span<const std::uint8_t> data, std::uint32_t* transferred) {
    return bus_.Write(handle, data, transferred);
}

bool SimIO::Control(ZQ_Handle handle, int kind, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                    std::uint32_t* returned) {
    return bus_.Control(handle, kind, in, out, returned);
}

bool SimIO::HidGetAttributes(ZQ_Handle handle, HidAttributes& attributes) {
    return bus_.HidGetAttributes(handle, attributes);
}

bool SimIO::HidGetFeatureValueCaps(ZQ_Handle handle, std::uint16_t& count) {
    return bus_.HidGetFeatureValueCaps(handle, count);
}

bool SimIO::HidGetFeature(ZQ_Handle handle, std::span<std::uint8_t> buffer) {
    return bus_.HidGetFeature(handle, buffer);
}

bool SimIO::HidSetFeature(ZQ_Handle handle, std::span<const std::uint8_t> report) {
    return bus_.HidSetFeature(handle, report);
}

// The walk cannot fail here, so the error is always cleared; the paths come in the bus's order, by
// address or by scenario depending on its address mode.
std::unique_ptr<ZQ_HID_Walk> SimIO::OpenHidWalk(std::uint32_t& error) {
    error = 0;
    return std::make_unique<SimHidWalk>(bus_.PresentHidPaths());
}

std::string SimIO::PortPathOfDevice(const std::string& path) { return bus_.PortPathOfDevice(path); }

std::string SimIO::PortPathOfDriverDevice(int number) { return bus_.PortPathOfDriverDevice(number); }

}  // namespace sim
