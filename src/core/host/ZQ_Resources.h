#pragma once
// The program's own resources: the embedded FIRMWARE payload (identifier 129)
// and the version block, as the platform provides them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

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
    // The error code of the system call behind the last failed resource
    // access, shown in the payload load-error message (string 111).
    virtual std::uint32_t LastSystemError() = 0;
    // The payload load-error message for result `resultValue` as this
    // platform words it; none: string 111 with the result and LastSystemError
    // as its inserts.
    virtual std::optional<std::string> LoadErrorText(std::uint32_t /*resultValue*/) { return std::nullopt; }
};
