#include "linux/LinuxResources.h"

#include "text/VersionBlock.h"
#include "payload/PayloadImage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

TEST(LinuxResources, VersionBlockCarriesTheProductVersion) {
    const std::vector<std::uint8_t> payload(30, 0);
    LinuxResources resources(payload, "2.7.1");
    const ResourceBytes block = resources.VersionBlock();
    ASSERT_EQ(block.status, ResourceStatus::Ok);
    EXPECT_EQ(ScanProductVersion(block.bytes), "ProductVersion 2.7.1\n");
    // The same bytes on every call: the block outlives the call.
    EXPECT_EQ(resources.VersionBlock().bytes.data(), block.bytes.data());

    const ResourceBytes bytes = resources.Payload();
    EXPECT_EQ(bytes.status, ResourceStatus::Ok);
    EXPECT_EQ(bytes.bytes.data(), payload.data());
    EXPECT_EQ(bytes.bytes.size(), 30u);
}

TEST(LinuxResources, BuiltInPayloadIsAPayload) {
    // Whatever the build embedded, it loads: the placeholder or a whole payload.
    LinuxResources resources;
    PayloadImage payload;
    EXPECT_TRUE(LoadEmbeddedPayload(payload, resources));
    if (payload.size == 0) {
        EXPECT_EQ(resources.Payload().bytes.size(), PayloadHeaderSize);
        EXPECT_EQ(payload.sourceProductId, 0xFFFF);
        EXPECT_EQ(payload.version, 0xFFFF);
    }
    const auto version = ScanProductVersion(resources.VersionBlock().bytes);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->rfind("ProductVersion ", 0), 0u);
}

// The resources are in memory: an errno that some other call left behind is
// no error of theirs, and the load-error text names none.
TEST(LinuxResources, StaleErrnoIsNoSystemError) {
    LinuxResources resources;
    errno = ENODEV;
    EXPECT_EQ(resources.LastSystemError(), 0u);
    EXPECT_EQ(resources.LoadErrorText(0x8003C012), "Error 8003c012 loading firmware.");
}

TEST(LinuxResources, LoadErrorTextWordsTheSystemErrorAsStrerror) {
    struct Case {
        std::uint32_t result;
        int error;
        std::string expected;
    };
    const Case cases[] = {
        {0x8003C012, 0, "Error 8003c012 loading firmware."},
        {0x8003C012, ENOENT,
         std::string("Error 8003c012 loading firmware, system error: ") + std::strerror(ENOENT) + "."},
        {0x8003C013, EACCES,
         std::string("Error 8003c013 loading firmware, system error: ") + std::strerror(EACCES) + "."},
    };
    for (const Case& c : cases) {
        const std::string text = LinuxLoadErrorText(c.result, c.error);
        EXPECT_EQ(text, c.expected) << c.error;
        EXPECT_EQ(text.find("Win error"), std::string::npos);
    }
}

}  // namespace
