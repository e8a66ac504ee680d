#pragma once
// The payload embedded at build time (ZQ_EMBEDDED_PAYLOAD), or the 24-byte
// placeholder header when none was given. Generated into the build tree.

#include <cstdint>
#include <span>

std::span<const std::uint8_t> EmbeddedPayload();
