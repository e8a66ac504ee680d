/*
 * Tests the two ways a payload image is obtained. LoadEmbeddedPayload reads it from a resource,
 * and LoadPayloadFile reads it from a file, asking a window for the name when none is set. Fake
 * resources hold a serialized header followed by image bytes, and files are temporary files. The
 * resource loader has three outcomes: it points data into the resource, it records the placeholder
 * as no payload, or it fails with a result code and a size. The file loader runs after it, so
 * these tests build the record the same way and check which fields the file replaces.
 */
#include "payload/PayloadImage.h"

#include "base/RunFlags.h"
#include "support/FakeResources.h"
#include "support/FakeWindow.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Every field other than size and flags gets a fixed, distinct value, so a test can tell whether
// the loader copied it or reset it.
PayloadHeader Header(std::uint32_t size, std::uint32_t flags = 0) {
    PayloadHeader header;
    header.size = size;
    header.sourceProductId = 0x053F;
    header.targetProductId = 0x0540;
    header.spare1 = 0x11;
    header.flags = flags;
    header.version = 0x0106;
    header.spare2 = 0x22;
    header.spare3 = 0x33;
    return header;
}

// Image byte i is i*7+1 truncated to a byte, giving 1, 8, 15 and so on. These bytes differ from
// each other and from the header, so a misplaced data pointer shows up in a comparison.
std::vector<std::uint8_t> Resource(const PayloadHeader& header, std::size_t imageLength) {
    const auto head = SerializePayloadHeader(header);
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    for (std::size_t i = 0; i < imageLength; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    return bytes;
}

TEST(LoadEmbeddedPayload, RealPayloadPointsIntoTheResource) {
    FakeResources resources;
    // The resource may be longer than the image.
    resources.SetPayload(Resource(Header(64), 80));
    PayloadImage payload;
    // data must equal the resource start plus PayloadHeaderSize, so the image is borrowed rather
    // than copied. Its size comes from the header (64), not from the 80 bytes that follow.
    EXPECT_TRUE(LoadEmbeddedPayload(payload, resources));
    EXPECT_EQ(payload.result, ResultCode::Success);
    EXPECT_EQ(payload.data, resources.payloadBytes.data() + PayloadHeaderSize);
    EXPECT_FALSE(payload.ownsData);
    EXPECT_EQ(payload.size, 64u);
    EXPECT_EQ(payload.sourceProductId, 0x053F);
    EXPECT_EQ(payload.targetProductId, 0x0540);
    EXPECT_EQ(payload.spare1, 0x11u);
    EXPECT_EQ(payload.flags, 0u);
    EXPECT_EQ(payload.version, 0x0106);
    EXPECT_EQ(payload.spare2, 0x22);
    EXPECT_EQ(payload.spare3, 0x33u);
}

TEST(LoadEmbeddedPayload, ImageFillingTheResourceExactly) {
    FakeResources resources;
    resources.SetPayload(Resource(Header(100), 100));
    PayloadImage payload;
    EXPECT_TRUE(LoadEmbeddedPayload(payload, resources));
    EXPECT_EQ(payload.Image().size(), 100u);
    // The last image byte is the last resource byte, so an image that ends exactly at the resource
    // end is accepted.
    EXPECT_EQ(payload.Image().back(), resources.payloadBytes.back());
}

TEST(LoadEmbeddedPayload, PlaceholderMeansNoPayload) {
    FakeResources resources;
    // Under the placeholder flags the header size 0x1234 is ignored. The call still reports
    // success, and the record comes back with size 0, null data, zero flags and spares, and 0xFFFF
    // for both products and the version.
    PayloadHeader header = Header(0x1234, PlaceholderFlags);
    resources.SetPayload(Resource(header, 0));
    PayloadImage payload;
    EXPECT_TRUE(LoadEmbeddedPayload(payload, resources));
    EXPECT_EQ(payload.result, ResultCode::Success);
    EXPECT_EQ(payload.data, nullptr);
    EXPECT_EQ(payload.size, 0u);
    EXPECT_EQ(payload.flags, 0u);
    EXPECT_EQ(payload.spare1, 0u);
    EXPECT_EQ(payload.spare2, 0);
    EXPECT_EQ(payload.spare3, 0u);
    EXPECT_EQ(payload.sourceProductId, 0xFFFF);
    EXPECT_EQ(payload.targetProductId, 0xFFFF);
    EXPECT_EQ(payload.version, 0xFFFF);
}

TEST(LoadEmbeddedPayload, UnusableResources) {
    struct Case {
        const char* label;
        ResourceStatus status;
        std::vector<std::uint8_t> bytes;
        ResultCode result;
        std::uint32_t size;  // 0 sends start-up to the file road, nonzero to the load-error report
    };
    const Case cases[] = {
        {"not found", ResourceStatus::NotFound, {}, ResultCode::ResourceNotFound, 0},
        {"not loaded", ResourceStatus::LoadFailed, {}, ResultCode::ResourceLoadFailed, 0},
        {"not locked", ResourceStatus::LockFailed, {}, ResultCode::ResourceLockFailed, 0},
        {"empty resource", ResourceStatus::Ok, {}, ResultCode::ResourceLoadFailed, 1},
        {"23 bytes", ResourceStatus::Ok, std::vector<std::uint8_t>(23, 0xFA), ResultCode::ResourceLoadFailed, 1},
        // The header promises one byte more than the resource holds.
        {"size past the resource", ResourceStatus::Ok, Resource(Header(65), 64), ResultCode::ResourceLoadFailed, 65},
        {"size far past the resource", ResourceStatus::Ok, Resource(Header(0xFFFFFFFF), 16),
         ResultCode::ResourceLoadFailed, 0xFFFFFFFF},
    };
    // Each case gets fresh fakes and a fresh record, and every failure must return false with null
    // data. A byte count too short for a header records size 1. A header whose size exceeds the
    // bytes after it keeps that size: 65 against 64 image bytes, or 0xFFFFFFFF against 16, which
    // must still be rejected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeResources resources;
        resources.payloadStatus = c.status;
        resources.payloadBytes = c.bytes;
        PayloadImage payload;
        EXPECT_FALSE(LoadEmbeddedPayload(payload, resources));
        EXPECT_EQ(payload.result, c.result);
        EXPECT_EQ(payload.size, c.size);
        EXPECT_EQ(payload.data, nullptr);
        EXPECT_TRUE(payload.Image().empty());
        if (c.status != ResourceStatus::Ok) {
            // No resource: a payload file then matches any product, as behind the placeholder.
            EXPECT_EQ(payload.sourceProductId, 0xFFFF);
            EXPECT_EQ(payload.targetProductId, 0xFFFF);
            EXPECT_EQ(payload.version, 0xFFFF);
        }
    }
}

// The file road runs after the placeholder was loaded: the header fields keep their placeholder values.
PayloadImage PlaceholderRecord(std::string fileName) {
    // These fakes live only for this call. That only works because the placeholder path leaves
    // data null, so the returned record points into nothing from the destroyed resource.
    FakeResources resources;
    resources.SetPayload(Resource(Header(0, PlaceholderFlags), 0));
    PayloadImage payload;
    payload.fileName = std::move(fileName);
    LoadEmbeddedPayload(payload, resources);
    return payload;
}

TEST(LoadPayloadFile, WholeFileIsTheImage) {
    // A header at the start of a file is image bytes like any others.
    const std::vector<std::uint8_t> bytes = Resource(Header(8), 8);
    TempFile file(bytes);
    FakeWindow window;
    PayloadImage payload = PlaceholderRecord(file.Path());

    // Because a file name is already set, LoadPayloadFile reads it without opening the chooser.
    // The whole file becomes an owned image, including its header-shaped first bytes.
    EXPECT_TRUE(LoadPayloadFile(payload, false, ChooserOf(window)));
    EXPECT_TRUE(window.openFileRequests.empty());
    EXPECT_EQ(payload.result, ResultCode::Success);
    EXPECT_TRUE(payload.ownsData);
    EXPECT_EQ(payload.size, bytes.size());
    EXPECT_EQ(std::vector<std::uint8_t>(payload.Image().begin(), payload.Image().end()), bytes);
    EXPECT_EQ(payload.sourceProductId, 0xFFFF);
    EXPECT_EQ(payload.version, 0xFFFF);
    EXPECT_EQ(payload.flags, 0u);

    // Release frees the copy that the file load allocated.
    payload.Release();
    EXPECT_EQ(payload.data, nullptr);
}

TEST(LoadPayloadFile, HeaderWithoutImageLeavesNothingBehind) {
    // A resource header with size 0 sends the run down the file road; its
    // products, version and flags are not the file's.
    FakeResources resources;
    // This header carries size 0 together with Force flags and real-looking products and version.
    // After the file load, the record must show 0xFFFF products and version and zero flags, the
    // same as behind the placeholder.
    resources.SetPayload(Resource(Header(0, RunFlag::Force), 0));
    PayloadImage payload;
    LoadEmbeddedPayload(payload, resources);
    TempFile file(std::vector<std::uint8_t>(128, 0x11));
    payload.fileName = file.Path();
    FakeWindow window;
    // silent is true here, but the file still loads because a name is already set. silent only
    // decides whether the dialog may be shown.
    ASSERT_TRUE(LoadPayloadFile(payload, true, ChooserOf(window)));
    EXPECT_EQ(payload.sourceProductId, 0xFFFF);
    EXPECT_EQ(payload.targetProductId, 0xFFFF);
    EXPECT_EQ(payload.version, 0xFFFF);
    EXPECT_EQ(payload.flags, 0u);
    EXPECT_EQ(payload.size, 128u);
}

TEST(LoadPayloadFile, FileFailures) {
    TempFile empty(std::vector<std::uint8_t>{});
    // Larger than any payload is allowed to be; sparse, so it costs no disk.
    TempFile huge(std::vector<std::uint8_t>{});
    // resize_file grows the empty file to one byte over MaxPayloadFileBytes. The loader must
    // reject it with FileReadFailed.
    std::filesystem::resize_file(huge.Path(), std::uintmax_t{MaxPayloadFileBytes} + 1);
    // One name longer than any the system takes.
    const std::string overLong = (std::filesystem::temp_directory_path() / std::string(300, 'n')).string();
    struct Case {
        const char* label;
        std::string name;
        ResultCode result;
        std::string reason;  // empty: the system's words, whatever they are
    };
    std::vector<Case> cases = {
        {"missing file", TempFile::MissingPath(), ResultCode::FileOpenFailed, std::strerror(ENOENT)},
        {"empty file", empty.Path(), ResultCode::FileEmpty, "the file is empty"},
        {"a folder", std::filesystem::temp_directory_path().string(), ResultCode::FileOpenFailed,
         "it is not a regular file"},
        {"over the size bound", huge.Path(), ResultCode::FileReadFailed, "it is larger than 64 MiB"},
#ifdef _WIN32
        {"over-long name", overLong, ResultCode::FileOpenFailed, ""},
#else
        {"over-long name", overLong, ResultCode::FileOpenFailed, std::strerror(ENAMETOOLONG)},
#endif
    };
#ifndef _WIN32
    // A pipe nobody writes to would block the read for ever.
    const std::string fifo = TempFile::MissingPath();
    // The fifo is made at a fresh unused path. The Unlink guard declared just below removes it
    // when the test ends.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"a named pipe", fifo, ResultCode::FileOpenFailed, "it is not a regular file"});
    struct Unlink {
        std::string path;
        ~Unlink() { ::unlink(path.c_str()); }
    } unlinkFifo{fifo};
#endif
    // Every failure must keep the given fileName, leave data null and not owned, and never open
    // the dialog, because a name was supplied.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeWindow window;
        PayloadImage payload = PlaceholderRecord(c.name);
        EXPECT_FALSE(LoadPayloadFile(payload, false, ChooserOf(window)));
        EXPECT_EQ(payload.result, c.result);
        if (c.reason.empty()) {
            EXPECT_FALSE(payload.fileError.empty());
        } else {
            EXPECT_EQ(payload.fileError, c.reason);
        }
        EXPECT_EQ(payload.fileName, c.name);
        EXPECT_EQ(payload.data, nullptr);
        EXPECT_FALSE(payload.ownsData);
        EXPECT_TRUE(window.openFileRequests.empty());
    }
}

#ifndef _WIN32
TEST(LoadPayloadFile, UnreadableFileGivesTheSystemsReason) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its permissions say";
    TempFile file(std::vector<std::uint8_t>(16, 0x42));
    // Mode 0200 lets the owner write but not read, so opening for reading fails. fileError must
    // then hold the system's EACCES text.
    ASSERT_EQ(::chmod(file.Path().c_str(), 0200), 0);
    FakeWindow window;
    PayloadImage payload = PlaceholderRecord(file.Path());
    EXPECT_FALSE(LoadPayloadFile(payload, true, ChooserOf(window)));
    EXPECT_EQ(payload.result, ResultCode::FileOpenFailed);
    EXPECT_EQ(payload.fileError, std::strerror(EACCES));
    EXPECT_EQ(payload.data, nullptr);
}
#endif

TEST(LoadPayloadFile, AsksForTheFileOnlyInInteractiveRuns) {
    TempFile file(std::vector<std::uint8_t>(300, 0x5A));
    struct Case {
        const char* label;
        bool silent;
        std::optional<std::string> chosen;
        bool loaded;
        std::size_t dialogs;
    };
    const Case cases[] = {
        {"chosen in the dialog", false, file.Path(), true, 1},
        {"dialog cancelled", false, std::nullopt, false, 1},
        {"silent: no dialog", true, file.Path(), false, 0},
    };
    // The chooser is asked only when the name is empty and the run is not silent. A chosen path is
    // stored in fileName and loaded. A cancel or a silent run leaves fileName empty and keeps the
    // earlier result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeWindow window;
        window.openFileAnswer = c.chosen;
        PayloadImage payload = PlaceholderRecord("");
        payload.result = ResultCode::ResourceNotFound;  // whatever the resource road left

        EXPECT_EQ(LoadPayloadFile(payload, c.silent, ChooserOf(window)), c.loaded);
        ASSERT_EQ(window.openFileRequests.size(), c.dialogs);
        if (c.dialogs > 0) {
            const OpenFileRequest& request = window.openFileRequests[0];
            // The request's title, extension, initial name and filter are fixed strings, and they
            // are compared literally.
            EXPECT_EQ(request.title, "Select Firmware File to Load");
            EXPECT_EQ(request.defaultExtension, "bin");
            EXPECT_EQ(request.initialName, "*.bin");
            EXPECT_EQ(request.filterName, "Firmware Files (*.bin)");
        }
        if (c.loaded) {
            EXPECT_EQ(payload.fileName, file.Path());
            EXPECT_EQ(payload.size, 300u);
            EXPECT_EQ(payload.result, ResultCode::Success);
        } else {
            // Without a name nothing is tried, and the earlier result stays.
            EXPECT_TRUE(payload.fileName.empty());
            EXPECT_EQ(payload.result, ResultCode::ResourceNotFound);
            EXPECT_EQ(payload.data, nullptr);
        }
    }
}

}  // namespace
