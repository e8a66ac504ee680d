#pragma once
// The program's resources as a test sets them: the payload and version block
// with their status, and the system error code. Counts the look-ups.

#include "host/ZQ_Resources.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class FakeResources : public ZQ_Resources {
public:
    ResourceStatus payloadStatus = ResourceStatus::NotFound;
    std::vector<std::uint8_t> payloadBytes;
    ResourceStatus versionStatus = ResourceStatus::NotFound;
    std::vector<std::uint8_t> versionBytes;
    std::uint32_t lastError = 0;
    // The platform's own load-error text; none: string 111.
    std::optional<std::string> loadErrorText;

    int payloadLookups = 0;
    int versionLookups = 0;

    void SetPayload(std::vector<std::uint8_t> bytes) {
        payloadStatus = ResourceStatus::Ok;
        payloadBytes = std::move(bytes);
    }
    void SetVersionBlock(std::vector<std::uint8_t> bytes) {
        versionStatus = ResourceStatus::Ok;
        versionBytes = std::move(bytes);
    }

    ResourceBytes Payload() override {
        ++payloadLookups;
        return {payloadStatus, payloadBytes};
    }
    ResourceBytes VersionBlock() override {
        ++versionLookups;
        return {versionStatus, versionBytes};
    }
    std::uint32_t LastSystemError() override { return lastError; }
    std::optional<std::string> LoadErrorText(std::uint32_t resultValue) override {
        loadErrorResults.push_back(resultValue);
        return loadErrorText;
    }
    std::vector<std::uint32_t> loadErrorResults;
};
