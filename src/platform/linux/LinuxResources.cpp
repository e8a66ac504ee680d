/*
 * Serves the resources from memory: the default constructor takes the embedded payload and the
 * build's ZQ_PROJECT_VERSION, and both come back with status Ok on every call.
 */
#include "linux/LinuxResources.h"

#include "text/VersionBlock.h"
#include "linux/EmbeddedPayload.h"

#include "text/MessageFormatter.h"

#include <cstring>

#ifndef ZQ_PROJECT_VERSION
#error "ZQ_PROJECT_VERSION must name the product version"
#endif

LinuxResources::LinuxResources() : LinuxResources(EmbeddedPayload(), ZQ_PROJECT_VERSION) {}

// The span does not copy the payload: its bytes must outlive this object, as the embedded
// payload's do.
LinuxResources::LinuxResources(std::span<const std::uint8_t> payload, std::string_view productVersion)
    : payload_(payload), versionBlock_(BuildVersionBlock(productVersion)) {}

ResourceBytes LinuxResources::Payload() { return {ResourceStatus::Ok, payload_}; }

ResourceBytes LinuxResources::VersionBlock() { return {ResourceStatus::Ok, versionBlock_}; }

std::string LinuxLoadErrorText(std::uint32_t resultValue, int systemError) {
    // When systemError is nonzero, its strerror words follow after a comma; the text always ends
    // with a period.
    std::string text = FormatMessageText("Error %1!x! loading firmware", {resultValue});
    if (systemError != 0) {
        text += ", system error: ";
        text += std::strerror(systemError);
    }
    return text + ".";
}
