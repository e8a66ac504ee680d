// The version block scanner. The input is scanned as a block as it stands,
// and is also taken as a version text written into a built block that must
// scan back to it.

#include "harness/Check.h"

#include "text/VersionBlock.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view Key = "ProductVersion";

void CheckScan(std::span<const std::uint8_t> input) {
    // A buffer of exactly the input's length: one byte past it is a sanitizer report.
    const std::vector<std::uint8_t> block(input.begin(), input.end());
    const auto text = ScanProductVersion(block);
    if (!text) return;
    ZQ_FUZZ_CHECK(text->size() <= MaxVersionTextLength && text->back() == '\n');
    ZQ_FUZZ_CHECK(std::string_view(*text).starts_with(Key));
    for (const char c : *text) ZQ_FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
}

// What the scanner gives back for a block built from `version`: the value
// ends at its first NUL, characters outside ASCII read as '?', and the line
// is cut so that its end still fits.
std::string Expected(std::string_view version) {
    std::string text(Key);
    text.push_back(' ');
    for (const char c : version.substr(0, std::min<std::size_t>(version.size(), 1024))) {
        if (c == '\0') break;
        text.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    }
    if (text.size() > MaxVersionTextLength - 1) text.resize(MaxVersionTextLength - 1);
    return text + "\n";
}

void CheckRoundTrip(std::span<const std::uint8_t> input) {
    const std::string_view version(reinterpret_cast<const char*>(input.data()), input.size());
    const auto text = ScanProductVersion(BuildVersionBlock(version));
    ZQ_FUZZ_CHECK(text.has_value());
    ZQ_FUZZ_CHECK(*text == Expected(version));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    CheckScan(input);
    CheckRoundTrip(input);
    return 0;
}
