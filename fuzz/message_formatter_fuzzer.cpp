// The message formatter. The input is a number of values (its first byte,
// 0 to 10), the values (4 bytes each, little-endian), then the format text.

#include "harness/ByteStream.h"
#include "harness/Check.h"

#include "text/MessageFormatter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ByteReader input({data, size});
    std::vector<std::uint32_t> values(input.Byte() % 11);
    for (auto& value : values) value = input.Long();
    const auto rest = input.Rest();
    const std::string_view format(reinterpret_cast<const char*>(rest.data()), rest.size());

    const std::string text = FormatMessageText(format, values);
    ZQ_FUZZ_CHECK(text.size() <= MaxMessageTextLength);
    // Without a single '%' there is nothing to fill: the text comes back as it was, cut to the limit.
    if (format.find('%') == std::string_view::npos) ZQ_FUZZ_CHECK(text == format.substr(0, MaxMessageTextLength));
    // Nothing to insert: a form with a number is copied, so no digit is made up.
    if (values.empty()) {
        std::size_t formatDigits = 0;
        std::size_t textDigits = 0;
        for (const char c : format) formatDigits += c >= '0' && c <= '9';
        for (const char c : text) textDigits += c >= '0' && c <= '9';
        ZQ_FUZZ_CHECK(textDigits <= formatDigits);
    }
    return 0;
}
