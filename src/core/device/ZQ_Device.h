#pragma once
// One search for touch controllers by one route, with the controllers found,
// the channel object they share, the selected controller and the device's result.

#include "base/ResultCode.h"
#include "controller/ZQ_Controller.h"
#include "io/ZQ_IO.h"

#include <array>
#include <cstdint>
#include <memory>

class ZQ_DeviceOwner;

inline constexpr std::uint32_t MaxControllers = 36;
inline constexpr std::int32_t AnyPath = -1;

class ZQ_Device {
public:
    virtual ~ZQ_Device();
    ZQ_Device(const ZQ_Device&) = delete;
    ZQ_Device& operator=(const ZQ_Device&) = delete;

    // Fills the list with the matching controllers (AnyProductId = any product) and
    // returns their number. Only on a device with no controllers and no channel.
    virtual std::uint32_t Discover(std::int32_t wantedProductId, std::int32_t pathFilter) = 0;
    // A new, empty device of the same kind and owner; null when it cannot be had.
    virtual std::unique_ptr<ZQ_Device> Clone() const = 0;

    bool SelectController(std::uint16_t index);
    void CloseCurrent();
    ResultCode TakeResult();
    void Clear();
    ZQ_Controller* CurrentController() const;
    ZQ_Controller* Controller(std::uint32_t index) const;

    ZQ_DeviceOwner* owner = nullptr;
    std::uint32_t controllerCount = 0;
    ResultCode lastResult = ResultCode::Success;
    std::unique_ptr<ZQ_IO> io;
    std::int32_t current = -1;
    std::array<std::unique_ptr<ZQ_Controller>, MaxControllers> controllers{};

protected:
    explicit ZQ_Device(ZQ_DeviceOwner& deviceOwner);
    // Appends a kept controller; false (and the controller is dropped) when the list is full.
    bool Append(std::unique_ptr<ZQ_Controller> controller);
    // Construction of the concrete kinds: Discover, and ControllerNotFound when it finds none.
    void DiscoverAtConstruction(std::int32_t wantedProductId);
};
