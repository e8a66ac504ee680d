#pragma once
// A controller behind the touch driver whose interface is of the HID class:
// the feature reports travel as USB class requests written to the driver's
// numbered device, and device-to-host data stages are read back from it.

#include "controller/ZQ_Controller.h"

class ZQ_Orca_HID_Controller final : public ZQ_Controller {
public:
    ZQ_Orca_HID_Controller(ZQ_IO& channel, ZQ_Clock& clock, std::int32_t number);

    bool GetIdentity(std::uint16_t& vendorIdOut, std::uint16_t& productIdOut) override;
    bool IsHidClass() override;
    std::uint32_t GetId() override;
    bool SetMode(std::uint8_t mode) override;
    bool WritePage(const std::uint8_t* data, std::uint32_t length, std::uint16_t offset) override;
    bool SetPage(std::uint8_t page) override;
    bool Commit() override;
    std::uint8_t GetStatus() override;
    bool Reset(std::uint8_t argument) override;
    bool ReadBlock(std::uint8_t block, std::uint32_t length, std::uint8_t* buffer) override;
    bool WriteBlock(std::uint8_t block, std::uint32_t length, const std::uint8_t* data) override;
    bool RestoreDefaults() override;

    // Status reads after the one request, and the pause after each failed read.
    static constexpr int GetStatusReads = 3;
    static constexpr std::uint32_t GetStatusPauseMs = 300;
    // The block reply is 68 bytes, so at most 60 block bytes come back.
    static constexpr std::size_t BlockReplySize = 68;
    static constexpr std::size_t ReadBlockRoom = BlockReplySize - 8;
};
