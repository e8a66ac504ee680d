/*
 * Tests the main dialog through DialogHarness, whose fake window, console, clock and channel
 * factory record what the dialog asks of them. Status text comes either from a caption id plus a
 * message, or from two string ids; it is stored in the dialog and also passed to the window.
 * Message boxes go to the window, and the answer it has queued is returned. The last test fixes
 * the state a dialog holds before any run step.
 */
#include "support/DialogHarness.h"
#include "text/StringTable.h"

#include <gtest/gtest.h>

namespace {

TEST(MainDialog, StatusLineWithAndWithoutCaption) {
    DialogHarness harness;
    auto dialog = harness.MakeDialog("");

    // A nonzero caption id puts its string and " - " before the message, while id 0 leaves the
    // message alone. Each call is both stored and shown.
    dialog->SetStatus(StringId::FirmwareDownload, "Error downloading firmware to device 0.");
    EXPECT_EQ(dialog->statusText, "Firmware Download - Error downloading firmware to device 0.");
    dialog->SetStatus(0, "Controller Firmware has been updated.");
    EXPECT_EQ(dialog->statusText, "Controller Firmware has been updated.");

    const std::vector<std::string> shown = {"Firmware Download - Error downloading firmware to device 0.",
                                            "Controller Firmware has been updated."};
    EXPECT_EQ(harness.window.statusTexts, shown);
}

TEST(MainDialog, StatusMessageFromTwoStrings) {
    struct Case {
        int titleId;
        int messageId;
        const char* text;
    };
    const Case cases[] = {
        {102, 103, "Finding Ombrix Touch Device - Error allocating emory."},
        {0, 115, "Controller Firmware has been updated."},
        {102, 0, "Finding Ombrix Touch Device"},
    };
    for (const auto& c : cases) {
        DialogHarness harness;
        auto dialog = harness.MakeDialog("");
        dialog->ShowStatusMessage(c.titleId, c.messageId);
        EXPECT_EQ(dialog->statusText, c.text);
        ASSERT_EQ(harness.window.statusTexts.size(), 1u);
        EXPECT_EQ(harness.window.statusTexts[0], c.text);
    }
}

TEST(MainDialog, BoxesGoThroughTheWindowAndReturnItsAnswer) {
    DialogHarness harness;
    auto dialog = harness.MakeDialog("");
    // Only one answer is queued, and the later Ok box still comes back as Ok.
    harness.window.boxAnswers = {BoxAnswer::No};

    EXPECT_EQ(dialog->ShowBox(StringId::ConfirmQuestion, StringId::ConfirmCaption, BoxType::YesNo), BoxAnswer::No);
    EXPECT_EQ(dialog->ShowBox("text", "caption", BoxType::Ok), BoxAnswer::Ok);

    ASSERT_EQ(harness.window.boxes.size(), 2u);
    EXPECT_EQ(harness.window.boxes[0].text, LoadStringId(StringId::ConfirmQuestion));
    EXPECT_EQ(harness.window.boxes[0].caption, "Confirm Firmware Update");
    EXPECT_EQ(harness.window.boxes[0].type, BoxType::YesNo);
    EXPECT_EQ(harness.window.boxes[1].text, "text");
    EXPECT_EQ(harness.window.boxes[1].caption, "caption");
}

TEST(MainDialog, OwnerServicesReachTheHost) {
    DialogHarness harness;
    auto dialog = harness.MakeDialog("");

    // The harness factory returns null but counts the call, and the dialog must hand that null
    // back to the caller.
    EXPECT_EQ(dialog->CreateChannel(), nullptr);
    EXPECT_EQ(harness.channelsCreated, 1);
    EXPECT_EQ(&dialog->Clock(), &harness.clock);

    dialog->PrintStdout("line\n");
    // Printing must reach the console's stdout without opening a console. The window must record
    // HideForSilent and RequestClose, in that order.
    dialog->HideForSilent();
    dialog->Close();
    EXPECT_EQ(harness.console.stdoutText, "line\n");
    EXPECT_EQ(harness.console.opens, 0);
    const std::vector<std::string> calls = {"HideForSilent", "RequestClose"};
    EXPECT_EQ(harness.window.calls, calls);
}

TEST(MainDialog, StartsWithTheInitialRunState) {
    DialogHarness harness;
    // Creating the dialog does not parse the command line. The run flags stay false even though
    // the line holds /s and /f, carrySettings starts true, and no window calls are made.
    auto dialog = harness.MakeDialog("/s /f a.bin");
    EXPECT_EQ(dialog->commandLine, "/s /f a.bin");
    EXPECT_TRUE(dialog->carrySettings);
    EXPECT_FALSE(dialog->silent || dialog->force || dialog->autoDetect || dialog->kindCheck);
    EXPECT_EQ(dialog->resultCode, ResultCode::Success);
    EXPECT_EQ(dialog->payload, nullptr);
    EXPECT_TRUE(dialog->payloadFileName.empty() && dialog->statusText.empty() && dialog->versionText.empty());
    EXPECT_TRUE(harness.window.calls.empty());
}

}  // namespace
