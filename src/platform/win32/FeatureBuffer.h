#pragma once
// hid.dll takes feature-report buffers as long as the interface's
// FeatureReportByteLength. Our reports are often shorter: they travel in a
// buffer of that length with the report's bytes first and zeros after them.
// A report longer than the interface's length is passed whole (the call then
// fails), never cut.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The report's bytes followed by zeros up to `featureReportLength`.
std::vector<std::uint8_t> PaddedFeatureReport(std::span<const std::uint8_t> report, std::size_t featureReportLength);

// Copies a reply received in a padded buffer back into the caller's buffer:
// as many bytes as the caller's buffer holds.
void CopyFeatureReply(std::span<const std::uint8_t> padded, std::span<std::uint8_t> buffer);
