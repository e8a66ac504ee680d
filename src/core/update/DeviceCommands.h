#pragma once
// Controller commands sent to the selected controller of a device. With no
// controller selected the command is skipped and counts as failed.

#include "device/ZQ_Device.h"

#include <cstdint>

namespace commands {

inline std::uint32_t GetId(ZQ_Device& device) {
    ZQ_Controller* controller = device.CurrentController();
    return controller ? controller->GetId() : 0;
}

inline bool SetMode(ZQ_Device& device, std::uint8_t mode) {
    ZQ_Controller* controller = device.CurrentController();
    return controller && controller->SetMode(mode);
}

inline bool Commit(ZQ_Device& device) {
    ZQ_Controller* controller = device.CurrentController();
    return controller && controller->Commit();
}

inline bool ReadBlock(ZQ_Device& device, std::uint8_t block, std::uint32_t length, std::uint8_t* buffer) {
    ZQ_Controller* controller = device.CurrentController();
    return controller && controller->ReadBlock(block, length, buffer);
}

inline bool WriteBlock(ZQ_Device& device, std::uint8_t block, std::uint32_t length, const std::uint8_t* data) {
    ZQ_Controller* controller = device.CurrentController();
    return controller && controller->WriteBlock(block, length, data);
}

}  // namespace commands
