#include "linux/LinuxResources.h"

#include "text/VersionBlock.h"
#include "payload/PayloadImage.h"

#include <gtest/gtest.h>

#include <cerrno>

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

TEST(LinuxResources, LastSystemErrorIsErrno) {
    LinuxResources resources;
    errno = ENOENT;
    EXPECT_EQ(resources.LastSystemError(), static_cast<std::uint32_t>(ENOENT));
}

}  // namespace
