#include "linux/LinuxResources.h"

#include "text/VersionBlock.h"
#include "linux/EmbeddedPayload.h"

#include <cerrno>

#ifndef ZQ_PROJECT_VERSION
#error "ZQ_PROJECT_VERSION must name the product version"
#endif

LinuxResources::LinuxResources() : LinuxResources(EmbeddedPayload(), ZQ_PROJECT_VERSION) {}

LinuxResources::LinuxResources(std::span<const std::uint8_t> payload, std::string_view productVersion)
    : payload_(payload), versionBlock_(BuildVersionBlock(productVersion)) {}

ResourceBytes LinuxResources::Payload() { return {ResourceStatus::Ok, payload_}; }

ResourceBytes LinuxResources::VersionBlock() { return {ResourceStatus::Ok, versionBlock_}; }

std::uint32_t LinuxResources::LastSystemError() { return static_cast<std::uint32_t>(errno); }
