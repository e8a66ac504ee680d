#pragma once
// A controller reached by its USB HID interface path; every command is a
// feature report on the interface's handle.

#include "controller/ZQ_Feature_Controller.h"

#include <span>
#include <string_view>

class ZQ_HID_Controller final : public ZQ_Feature_Controller {
public:
    ZQ_HID_Controller(ZQ_IO& channel, ZQ_Clock& clock, std::string_view path);

    bool GetIdentity(std::uint16_t& vendorIdOut, std::uint16_t& productIdOut) override;
    bool IsHidClass() override;
    std::uint32_t GetId() override;
    bool Commit() override;
    std::uint8_t GetStatus() override;

    // Attempts and the pause after each failed attempt.
    static constexpr int GetIdAttempts = 3;
    static constexpr std::uint32_t GetIdPauseMs = 600;
    static constexpr int GetStatusAttempts = 3;
    static constexpr std::uint32_t GetStatusPauseMs = 300;
    static constexpr int CommitAttempts = 3;
    static constexpr std::uint32_t CommitPauseMs = 500;

private:
    bool SendReport(const report::CommandReport& command) override;
    bool SendReport(const report::DataReport& data) override;
    bool ReceiveBlock(std::span<std::uint8_t> reply) override;
    std::size_t BlockReplyBytes() const override { return report::DataSize; }
    // A refused block request records nothing; only a refused data report does.
    bool BlockRequestFailureCounts() const override { return false; }

    bool GetFeature(std::span<std::uint8_t> buffer);
};
