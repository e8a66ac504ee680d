/*
 * Tests EmulatedController::Load, which builds a controller from a scenario file and an optional
 * payload file. Also tests which written images its firmware model then installs. Inputs are
 * temporary files built by the vmtest helpers. Each case table runs the same steps for every row
 * and tags any failure with the row's name. A loaded model is updated the way the program does it:
 * switch mode, wait out re-enumeration, send every page, switch mode again, and wait once more.
 */
#include "vm/guest/EmulatedController.h"

#include "EmulatorFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using vmtest::Bytes;
using vmtest::Image;
using vmtest::PageSize;
using vmtest::PayloadFile;
using vmtest::ResourceField;
using vmtest::ScenarioText;
using vmtest::Text;

// Writes `image` through the bootloader the way the program does and restarts.
void UpdateThroughBootloader(sim::FirmwareModel& model, const Bytes& image) {
    // `now` advances by reenumerateMs after each mode switch, so OnBus is asked exactly when
    // re-enumeration ends. An ASSERT in this void helper returns only from the helper, so the
    // calling test goes on and its EXPECTs then report the failure.
    std::uint64_t now = 0;
    ASSERT_TRUE(model.SetFeature(vmtest::SetModeReport(3)));
    now += model.Config().reenumerateMs;
    ASSERT_TRUE(model.OnBus(now));
    for (std::size_t page = 0; page * PageSize < image.size(); ++page) {
        ASSERT_TRUE(vmtest::SendPage(model, image, PageSize, static_cast<std::uint8_t>(page)));
    }
    ASSERT_TRUE(model.SetFeature(vmtest::SetModeReport(5)));
    now += model.Config().reenumerateMs;
    ASSERT_TRUE(model.OnBus(now));
}

// The controller expects the image the program sends. Carrying its payload,
// the program sends the image behind the header, and the new firmware takes
// the header's product and version. Given a payload file (/f), the program
// sends the whole file, for any product and with no version: the new firmware
// keeps the product and counts the version up. Any other bytes leave the
// controller in its bootloader.
TEST(EmulatedController, ExpectsTheImageTheProgramSends) {
    // `corrupted` flips one bit in the second page (byte PageSize + 5). It is written in full but
    // differs from the payload's image, so the model must refuse it.
    const Bytes image = Image(3);
    const TempFile payload(PayloadFile(image, 0x0540, 0x0106));
    const TempFile embedded(Text(ScenarioText(ResourceField(payload))));
    Bytes fileImage = Image(2);
    // XORing every byte makes the file's bytes unlike the payload's image. That lets the fourth
    // row show that the file, not the image, is what the model expects.
    for (std::uint8_t& byte : fileImage) byte ^= 0x5A;
    const TempFile imageFile(fileImage);
    const TempFile placeholder(Text(ScenarioText(R"("resource": "placeholder",)")));
    Bytes corrupted = image;
    corrupted[PageSize + 5] ^= 0x01;

    // After a refused image the model reports 0x0502 and keeps HidController's version 0x0105. A
    // payload file keeps product 0x053F and counts 0x0105 up to 0x0106.
    const struct {
        const char* name;
        std::string scenario;
        std::string imageFile;
        const Bytes& written;
        bool installed;
        std::uint16_t product;
        std::uint16_t version;
    } cases[] = {
        {"the payload's image", embedded.Path(), "", image, true, 0x0540, 0x0106},
        {"one byte off", embedded.Path(), "", corrupted, false, 0x0502, 0x0105},
        {"the payload file", placeholder.Path(), imageFile.Path(), fileImage, true, 0x053F, 0x0106},
        {"another image than the payload file", placeholder.Path(), imageFile.Path(), image, false, 0x0502, 0x0105},
    };
    // Each row loads a fresh controller, so no model state carries from one row to the next.
    for (const auto& c : cases) {
        vm::EmulatedController::LoadResult loaded = vm::EmulatedController::Load(c.scenario, 0, c.imageFile);
        ASSERT_TRUE(loaded.controller) << c.name << ": " << loaded.error;
        sim::FirmwareModel& model = loaded.controller->Model();
        UpdateThroughBootloader(model, c.written);
        EXPECT_EQ(model.ImageInstalled(), c.installed) << c.name;
        EXPECT_EQ(model.ProductId(), c.product) << c.name;
        EXPECT_EQ(model.FirmwareVersion(), c.version) << c.name;
    }
}

TEST(EmulatedController, LoadsOnlyAScenarioThatSaysWhatTheProgramCarries) {
    const TempFile payload(PayloadFile(Image(1), 0x053F, 0x0106));
    const TempFile shortPayload(Bytes(10, 0));
    const TempFile image(Image(1));
    const TempFile emptyImage(Bytes{});
    const TempFile named(Text(ScenarioText(ResourceField(payload))));
    const TempFile placeholder(Text(ScenarioText(R"("resource": "placeholder",)")));
    const TempFile unnamed(Text(ScenarioText("")));
    const TempFile truncated(Text(ScenarioText(ResourceField(shortPayload))));
    const TempFile broken(Text("{ \"controllers\": "));
    const std::string missing = TempFile::MissingPath();

    // Each row's expected error is matched as a substring. Broken, missing and empty files must be
    // named by path. A payload file given beside a scenario that does not say "placeholder" must
    // get a message quoting that word.
    const struct {
        const char* name;
        std::string path;
        std::size_t index;
        std::string imageFile;
        std::string error;
    } cases[] = {
        {"placeholder payload", placeholder.Path(), 0, "", "resource"},
        {"no payload", unnamed.Path(), 0, "", "resource"},
        {"payload shorter than a header", truncated.Path(), 0, "", "shorter than a payload header"},
        {"no such controller", named.Path(), 1, "", "no controller 1"},
        {"broken scenario", broken.Path(), 0, "", broken.Path()},
        {"missing scenario", missing, 0, "", missing},
        {"payload file beside an embedded payload", named.Path(), 0, image.Path(), "\"placeholder\""},
        {"payload file without a resource field", unnamed.Path(), 0, image.Path(), "\"placeholder\""},
        {"missing payload file", placeholder.Path(), 0, missing, missing},
        {"empty payload file", placeholder.Path(), 0, emptyImage.Path(), emptyImage.Path()},
    };
    for (const auto& c : cases) {
        const vm::EmulatedController::LoadResult loaded = vm::EmulatedController::Load(c.path, c.index, c.imageFile);
        EXPECT_FALSE(loaded.controller) << c.name;
        EXPECT_NE(loaded.error.find(c.error), std::string::npos) << c.name << ": " << loaded.error;
    }
    // Two valid loads show that the failures above come from file contents, not from the helpers.
    // One is an embedded payload with no image file; the other is a placeholder scenario with one.
    EXPECT_TRUE(vm::EmulatedController::Load(named.Path(), 0).controller);
    EXPECT_TRUE(vm::EmulatedController::Load(placeholder.Path(), 0, image.Path()).controller);
}

}  // namespace
