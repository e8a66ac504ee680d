#pragma once
// The program's resources on Windows: the FIRMWARE resource 129 and the
// version resource (type 16, identifier 1) of a module, found, loaded and
// locked with FindResourceA, LoadResource and LockResource.

#include "host/ZQ_Resources.h"

#include <cstdint>

class WindowsResources final : public ZQ_Resources {
public:
    // `module` is an HMODULE; null means the program's own.
    explicit WindowsResources(void* module = nullptr);

    ResourceBytes Payload() override;
    ResourceBytes VersionBlock() override;
    std::uint32_t LastSystemError() override;

private:
    void* module_;
};

inline constexpr int FirmwareResourceId = 129;
inline constexpr const char* FirmwareResourceType = "FIRMWARE";
inline constexpr int VersionResourceId = 1;
