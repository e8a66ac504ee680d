#pragma once
// A controller behind the touch driver whose interface is of the HID class:
// the feature reports travel as USB class requests written to the driver's
// numbered device, and device-to-host data stages are read back from it.

#include "controller/ZQ_Feature_Controller.h"

class ZQ_Orca_HID_Controller final : public ZQ_Feature_Controller {
public:
    ZQ_Orca_HID_Controller(ZQ_IO& channel, ZQ_Clock& clock, std::int32_t number);

    bool GetIdentity(std::uint16_t& vendorIdOut, std::uint16_t& productIdOut) override;
    bool IsHidClass() override;
    std::uint32_t GetId() override;
    bool Commit() override;
    std::uint8_t GetStatus() override;

    // Status reads after the one request, and the pause after each failed read.
    static constexpr int GetStatusReads = 3;
    static constexpr std::uint32_t GetStatusPauseMs = 300;
    // The block reply is 68 bytes, so at most 60 block bytes come back.
    static constexpr std::size_t BlockReplySize = 68;
    static constexpr std::size_t ReadBlockRoom = BlockReplySize - report::DataHead;

private:
    bool SendReport(const report::CommandReport& command) override;
    bool SendReport(const report::DataReport& data) override;
    bool ReceiveBlock(std::span<std::uint8_t> reply) override;
    std::size_t BlockReplyBytes() const override { return BlockReplySize; }
    bool BlockRequestFailureCounts() const override { return true; }
};
