#pragma once
// A controller behind the touch driver whose interface is not of the HID
// class: commands are USB vendor requests. SetPage, Commit, Reset and
// RestoreDefaults have no request and return fixed results.

#include "controller/ZQ_Controller.h"

class ZQ_Vendor_Controller final : public ZQ_Controller {
public:
    ZQ_Vendor_Controller(ZQ_IO& channel, ZQ_Clock& clock, std::int32_t number);

    bool GetIdentity(std::uint16_t& vendorIdOut, std::uint16_t& productIdOut) override;
    bool IsHidClass() override;
    std::uint32_t GetId() override;  // always a 64-byte page; only firmwareVersion is updated
    bool SetMode(std::uint8_t mode) override;
    bool WritePage(const std::uint8_t* data, std::uint32_t length, std::uint16_t offset) override;
    bool SetPage(std::uint8_t page) override;
    std::uint32_t PageLimit() const override { return 0; }     // SetPage sends nothing
    bool ReportsBootloader() const override { return false; }  // only its product tells
    bool Commit() override;
    std::uint8_t GetStatus() override;
    bool Reset(std::uint8_t argument) override;
    bool ReadBlock(std::uint8_t block, std::uint32_t length, std::uint8_t* buffer) override;
    bool WriteBlock(std::uint8_t block, std::uint32_t length, const std::uint8_t* data) override;
    bool RestoreDefaults() override;
};
