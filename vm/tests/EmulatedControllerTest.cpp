#include "vm/guest/EmulatedController.h"

#include "ControllerWire.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using vmtest::Bytes;

constexpr std::uint32_t PageSize = 1024;

Bytes Image(std::size_t pages) {
    Bytes image(pages * PageSize);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return image;
}

Bytes PayloadFile(const Bytes& image, std::uint16_t target, std::uint16_t version) {
    PayloadHeader header;
    header.size = static_cast<std::uint32_t>(image.size());
    header.sourceProductId = 0x053F;
    header.targetProductId = target;
    header.version = version;
    const auto head = SerializePayloadHeader(header);
    Bytes file(head.begin(), head.end());
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string ScenarioText(const std::string& resource) {
    return R"({ )" + resource +
           R"( "controllers": [ { "name": "A", "productId": "0x053F", "firmwareVersion": "0x0105" } ] })";
}

std::string ResourceField(const TempFile& payload) {
    return R"("resource": ")" + std::filesystem::path(payload.Path()).filename().string() + R"(",)";
}

// Writes `image` through the bootloader the way the program does and restarts.
void UpdateThroughBootloader(sim::FirmwareModel& model, const Bytes& image) {
    std::uint64_t now = 0;
    ASSERT_TRUE(model.SetFeature(vmtest::SetModeReport(3)));
    now += model.Config().reenumerateMs;
    ASSERT_TRUE(model.OnBus(now));
    for (std::size_t page = 0; page * PageSize < image.size(); ++page) {
        for (std::size_t offset = 0; offset < PageSize; offset += 64) {
            const auto first = image.begin() + static_cast<std::ptrdiff_t>(page * PageSize + offset);
            ASSERT_TRUE(model.SetFeature(
                vmtest::PageDataReport(static_cast<std::uint16_t>(offset), Bytes(first, first + 64))));
        }
        ASSERT_TRUE(model.SetFeature(vmtest::SetPageReport(static_cast<std::uint8_t>(page))));
    }
    ASSERT_TRUE(model.SetFeature(vmtest::SetModeReport(5)));
    now += model.Config().reenumerateMs;
    ASSERT_TRUE(model.OnBus(now));
}

// The controller expects the image behind the payload header: given exactly
// that image it starts the new firmware with the header's product and
// version; any other bytes leave it in its bootloader.
TEST(EmulatedController, ExpectsThePayloadsImage) {
    const Bytes image = Image(3);
    const TempFile payload(PayloadFile(image, 0x0540, 0x0106));
    const TempFile scenario(Text(ScenarioText(ResourceField(payload))));
    Bytes corrupted = image;
    corrupted[PageSize + 5] ^= 0x01;

    const struct {
        const char* name;
        const Bytes& written;
        bool installed;
        std::uint16_t product;
        std::uint16_t version;
    } cases[] = {
        {"the payload's image", image, true, 0x0540, 0x0106},
        {"one byte off", corrupted, false, 0x0502, 0x0105},
    };
    for (const auto& c : cases) {
        vm::EmulatedController::LoadResult loaded = vm::EmulatedController::Load(scenario.Path(), 0);
        ASSERT_TRUE(loaded.controller) << loaded.error;
        sim::FirmwareModel& model = loaded.controller->Model();
        UpdateThroughBootloader(model, c.written);
        EXPECT_EQ(model.ImageInstalled(), c.installed) << c.name;
        EXPECT_EQ(model.ProductId(), c.product) << c.name;
        EXPECT_EQ(model.FirmwareVersion(), c.version) << c.name;
    }
}

TEST(EmulatedController, LoadsOnlyAScenarioThatNamesItsPayload) {
    const TempFile payload(PayloadFile(Image(1), 0x053F, 0x0106));
    const TempFile shortPayload(Bytes(10, 0));
    const TempFile named(Text(ScenarioText(ResourceField(payload))));
    const TempFile placeholder(Text(ScenarioText(R"("resource": "placeholder",)")));
    const TempFile unnamed(Text(ScenarioText("")));
    const TempFile truncated(Text(ScenarioText(ResourceField(shortPayload))));
    const TempFile broken(Text("{ \"controllers\": "));
    const std::string missing = TempFile::MissingPath();

    const struct {
        const char* name;
        std::string path;
        std::size_t index;
        std::string error;
    } cases[] = {
        {"placeholder payload", placeholder.Path(), 0, "resource"},
        {"no payload", unnamed.Path(), 0, "resource"},
        {"payload shorter than a header", truncated.Path(), 0, "shorter than a payload header"},
        {"no such controller", named.Path(), 1, "no controller 1"},
        {"broken scenario", broken.Path(), 0, broken.Path()},
        {"missing scenario", missing, 0, missing},
    };
    for (const auto& c : cases) {
        const vm::EmulatedController::LoadResult loaded = vm::EmulatedController::Load(c.path, c.index);
        EXPECT_FALSE(loaded.controller) << c.name;
        EXPECT_NE(loaded.error.find(c.error), std::string::npos) << c.name << ": " << loaded.error;
    }
    EXPECT_TRUE(vm::EmulatedController::Load(named.Path(), 0).controller);
}

}  // namespace
