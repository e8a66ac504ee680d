#pragma once
// The program's own resources: the embedded FIRMWARE payload (identifier 129)
// and the version block, as the platform provides them.

#include <cstdint>
#include <span>

enum class ResourceStatus { Ok, NotFound, LoadFailed, LockFailed };

struct ResourceBytes {
    ResourceStatus status = ResourceStatus::NotFound;
    std::span<const std::uint8_t> bytes;  // valid for the life of the program
};

class ZQ_Resources {
public:
    virtual ~ZQ_Resources() = default;
    virtual ResourceBytes Payload() = 0;
    // The version block: a sequence of little-endian 16-bit characters whose
    // first value is the block's total length, holding "ProductVersion" and its value.
    virtual ResourceBytes VersionBlock() = 0;
    // The system's last error code, shown in the payload load-error message.
    virtual std::uint32_t LastSystemError() = 0;
};
