// The payload: the 24-byte header and the embedded resource behind it, and
// the file road that reads a payload file whole. The input is the resource
// and, as it stands, the file.

#include "harness/Check.h"

#include "text/InformationText.h"
#include "base/Products.h"
#include "base/RunFlags.h"
#include "payload/PayloadImage.h"
#include "support/FakeResources.h"
#include "support/FakeWindow.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <span>
#include <string>
#include <vector>

namespace {

// Touches every image byte, so the sanitizer sees a view that runs past its buffer.
unsigned Sum(std::span<const std::uint8_t> bytes) { return std::accumulate(bytes.begin(), bytes.end(), 0u); }

void CheckHeader(std::span<const std::uint8_t> input) {
    if (input.size() < PayloadHeaderSize) return;
    const auto head = input.first<PayloadHeaderSize>();
    const PayloadHeader header = ParsePayloadHeader(head);
    const auto written = SerializePayloadHeader(header);
    ZQ_FUZZ_CHECK(std::equal(written.begin(), written.end(), head.begin()));

    const std::string info = PayloadInfoText(header.sourceProductId, header.targetProductId, header.version);
    ZQ_FUZZ_CHECK(!info.empty() && info.size() < PayloadInfoCapacity && info.back() == '\n');
}

void CheckEmbedded(std::span<const std::uint8_t> input) {
    FakeResources resources;
    // A buffer of exactly the input's length: one byte past it is a sanitizer report.
    resources.SetPayload(std::vector<std::uint8_t>(input.begin(), input.end()));
    const std::span<const std::uint8_t> resource = resources.payloadBytes;

    PayloadImage payload;
    const bool loaded = LoadEmbeddedPayload(payload, resources);
    ZQ_FUZZ_CHECK(loaded == (payload.result == ResultCode::Success));
    ZQ_FUZZ_CHECK(!payload.ownsData);

    if (resource.size() < PayloadHeaderSize) {
        ZQ_FUZZ_CHECK(!loaded && payload.data == nullptr && payload.size != 0);
        return;
    }
    const PayloadHeader header = ParsePayloadHeader(resource.first<PayloadHeaderSize>());
    if (header.flags == PlaceholderFlags) {
        // No payload: the file road takes over, so nothing may be left to download.
        ZQ_FUZZ_CHECK(loaded && payload.size == 0 && payload.Image().empty());
        ZQ_FUZZ_CHECK(payload.sourceProductId == AnyProductId && payload.version == NoVersion);
        return;
    }
    if (!loaded) {
        ZQ_FUZZ_CHECK(header.size > resource.size() - PayloadHeaderSize && payload.data == nullptr);
        return;
    }
    ZQ_FUZZ_CHECK(payload.data == resource.data() + PayloadHeaderSize);
    ZQ_FUZZ_CHECK(payload.size == header.size && payload.flags == header.flags);
    ZQ_FUZZ_CHECK(payload.Image().size() <= resource.size() - PayloadHeaderSize);
    static_cast<void>(Sum(payload.Image()));
}

// The payload file lives in memory; the file road opens it by name.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("zq_payload_fuzz", 0)) { ZQ_FUZZ_CHECK(fd_ >= 0); }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void Hold(std::span<const std::uint8_t> bytes) {
        ZQ_FUZZ_CHECK(ftruncate(fd_, 0) == 0);
        ZQ_FUZZ_CHECK(pwrite(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    }
    std::string Name() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

void CheckFileRoad(std::span<const std::uint8_t> input) {
    static MemoryFile file;
    file.Hold(input);

    FakeWindow window;
    PayloadImage payload;
    payload.fileName = file.Name();
    const bool loaded = LoadPayloadFile(payload, /*silent=*/true, ChooserOf(window));
    ZQ_FUZZ_CHECK(window.calls.empty());
    if (input.empty()) {
        ZQ_FUZZ_CHECK(!loaded && payload.result == ResultCode::FileEmpty && payload.data == nullptr);
        return;
    }
    ZQ_FUZZ_CHECK(loaded && payload.result == ResultCode::Success && payload.ownsData);
    ZQ_FUZZ_CHECK(payload.size == input.size());
    ZQ_FUZZ_CHECK(std::equal(input.begin(), input.end(), payload.Image().begin(), payload.Image().end()));

    payload.Release();
    ZQ_FUZZ_CHECK(payload.data == nullptr && payload.Image().empty() && payload.fileName.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    CheckHeader(input);
    CheckEmbedded(input);
    CheckFileRoad(input);
    return 0;
}
