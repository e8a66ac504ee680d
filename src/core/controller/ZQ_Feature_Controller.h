#pragma once
// The commands of the controllers spoken to in feature reports (command
// report 3, data report 5), whatever carries the reports: the subclass sends
// a report and reads the block reply its own way.

#include "controller/FeatureReports.h"
#include "controller/ZQ_Controller.h"

#include <cstddef>
#include <span>

class ZQ_Feature_Controller : public ZQ_Controller {
public:
    bool SetMode(std::uint8_t mode) override;
    bool WritePage(const std::uint8_t* data, std::uint32_t length, std::uint16_t offset) override;
    bool SetPage(std::uint8_t page) override;
    bool Reset(std::uint8_t argument) override;
    // The block request, then the data report answering it; the block is its bytes 8 on.
    bool ReadBlock(std::uint8_t block, std::uint32_t length, std::uint8_t* buffer) override;
    // The block request, then the data report carrying the block.
    bool WriteBlock(std::uint8_t block, std::uint32_t length, const std::uint8_t* data) override;
    bool RestoreDefaults() override;

protected:
    using ZQ_Controller::ZQ_Controller;

    // One feature report to the controller.
    virtual bool SendReport(const report::CommandReport& command) = 0;
    virtual bool SendReport(const report::DataReport& data) = 0;
    // Reads the data report answering a block request into `reply`, which
    // holds BlockReplyBytes() bytes and starts with the report ID.
    virtual bool ReceiveBlock(std::span<std::uint8_t> reply) = 0;
    // Bytes of the block reply as read; a block fills it from byte 8 on.
    virtual std::size_t BlockReplyBytes() const = 0;
    // Whether a refused block request records the block command's failure.
    virtual bool BlockRequestFailureCounts() const = 0;

    // Takes an identity reply into the record; returns the page size.
    std::uint32_t TakeIdentity(const report::IdentityReport& reply);

private:
    bool BlockRequest(std::uint8_t block, std::uint32_t length, ResultCode failure);
};
