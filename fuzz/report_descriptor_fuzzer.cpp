// The HID report descriptor parser of the hidraw route. The input is the
// descriptor as the kernel hands it over.

#include "harness/Check.h"

#include "linux/io/ReportDescriptor.h"

#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A buffer of exactly the input's length: one byte past it is a sanitizer report.
    const std::vector<std::uint8_t> descriptor(data, data + size);
    const auto counts = CountReportCapabilities(descriptor);

    // A long item in front counts nothing and changes nothing.
    std::vector<std::uint8_t> prefixed{0xFE, 0x02, 0x00, 0xAA, 0xBB};
    prefixed.insert(prefixed.end(), descriptor.begin(), descriptor.end());
    ZQ_FUZZ_CHECK(CountReportCapabilities(prefixed) == counts);

    // Each capability takes a usage item of its own (a range is one), so
    // there are never more capabilities than bytes.
    if (counts) {
        const std::size_t total = std::size_t{counts->inputButtonCaps} + counts->inputValueCaps +
                                  counts->outputButtonCaps + counts->outputValueCaps + counts->featureButtonCaps +
                                  counts->featureValueCaps;
        ZQ_FUZZ_CHECK(total <= size);
    }
    return 0;
}
