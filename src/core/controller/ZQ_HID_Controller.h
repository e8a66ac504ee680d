#pragma once
// A controller reached by its USB HID interface path; every command is a
// feature report on the interface's handle.

#include "controller/ZQ_Controller.h"

#include <span>
#include <string_view>

class ZQ_HID_Controller final : public ZQ_Controller {
public:
    ZQ_HID_Controller(ZQ_IO& channel, ZQ_Clock& clock, std::string_view path);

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

    // Attempts and the pause after each failed attempt.
    static constexpr int GetIdAttempts = 3;
    static constexpr std::uint32_t GetIdPauseMs = 600;
    static constexpr int GetStatusAttempts = 3;
    static constexpr std::uint32_t GetStatusPauseMs = 300;
    static constexpr int CommitAttempts = 3;
    static constexpr std::uint32_t CommitPauseMs = 500;

private:
    bool SetFeature(std::span<const std::uint8_t> featureReport);
    bool GetFeature(std::span<std::uint8_t> buffer);
};
