#pragma once
// The program's resources on Linux: the payload embedded at build time and a
// version block made from the project's version.

#include "host/ZQ_Resources.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The payload load-error message on Linux: the result code in hex as string
// 111 has it, then the system error as strerror words it, when a system call
// failed at all (`systemError` 0: none did).
std::string LinuxLoadErrorText(std::uint32_t resultValue, int systemError);

class LinuxResources final : public ZQ_Resources {
public:
    LinuxResources();
    // For tests: other payload bytes and another version.
    LinuxResources(std::span<const std::uint8_t> payload, std::string_view productVersion);

    ResourceBytes Payload() override;
    ResourceBytes VersionBlock() override;
    // The payload and the version block are in the program's memory: no
    // system call can fail for them, so there is never a system error (an
    // errno left over from some other call is none of theirs).
    std::uint32_t LastSystemError() override { return 0; }
    std::optional<std::string> LoadErrorText(std::uint32_t resultValue) override {
        return LinuxLoadErrorText(resultValue, static_cast<int>(LastSystemError()));
    }

private:
    std::span<const std::uint8_t> payload_;
    std::vector<std::uint8_t> versionBlock_;
};
