#pragma once
// The program's resources on Linux: the payload embedded at build time and a
// version block made from the project's version.

#include "host/ZQ_Resources.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class LinuxResources final : public ZQ_Resources {
public:
    LinuxResources();
    // For tests: other payload bytes and another version.
    LinuxResources(std::span<const std::uint8_t> payload, std::string_view productVersion);

    ResourceBytes Payload() override;
    ResourceBytes VersionBlock() override;
    std::uint32_t LastSystemError() override;

private:
    std::span<const std::uint8_t> payload_;
    std::vector<std::uint8_t> versionBlock_;
};
