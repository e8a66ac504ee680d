/*
 * Pads an outgoing feature report with zeros to the device's report length, and copies a reply
 * back cut to the caller's buffer.
 */
#include "win32/FeatureBuffer.h"

#include <algorithm>

std::vector<std::uint8_t> PaddedFeatureReport(std::span<const std::uint8_t> report, std::size_t featureReportLength) {
    // A report longer than featureReportLength is kept whole, not shortened.
    std::vector<std::uint8_t> padded(std::max(report.size(), featureReportLength), 0);
    std::copy(report.begin(), report.end(), padded.begin());
    return padded;
}

void CopyFeatureReply(std::span<const std::uint8_t> padded, std::span<std::uint8_t> buffer) {
    const std::size_t count = std::min(padded.size(), buffer.size());
    std::copy_n(padded.begin(), count, buffer.begin());
}
