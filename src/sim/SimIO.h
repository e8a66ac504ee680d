#pragma once
// A channel object on the simulated bus. It keeps no state of its own: every
// operation goes to the bus that made it, which must outlive it.

#include "io/ZQ_IO.h"

namespace sim {

class SimBus;

class SimIO final : public ZQ_IO {
public:
    explicit SimIO(SimBus& bus) : bus_(bus) {}

    ZQ_Handle OpenDriver(int number, std::uint32_t flags) override;
    ZQ_Handle OpenDevice(const std::string& path, std::uint32_t flags) override;
    bool Close(ZQ_Handle handle) override;
    bool Read(ZQ_Handle handle, std::span<std::uint8_t> buffer, std::uint32_t* transferred) override;
    bool Write(ZQ_Handle handle, std::span<const std::uint8_t> data, std::uint32_t* transferred) override;
    bool Control(ZQ_Handle handle, int kind, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                 std::uint32_t* returned) override;
    bool HidGetAttributes(ZQ_Handle handle, HidAttributes& attributes) override;
    bool HidGetFeatureValueCaps(ZQ_Handle handle, std::uint16_t& count) override;
    bool HidGetFeature(ZQ_Handle handle, std::span<std::uint8_t> buffer) override;
    bool HidSetFeature(ZQ_Handle handle, std::span<const std::uint8_t> report) override;
    std::unique_ptr<ZQ_HID_Walk> OpenHidWalk(std::uint32_t& error) override;
    std::string PortPathOfDevice(const std::string& path) override;
    std::string PortPathOfDriverDevice(int number) override;

private:
    SimBus& bus_;
};

}  // namespace sim
