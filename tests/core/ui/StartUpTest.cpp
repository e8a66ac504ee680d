/*
 * Drives the dialog's start-up (OnInitDialog) through a DialogHarness of fakes and checks what
 * reaches the console, the window and the product search for given command lines and embedded
 * payload headers. Each test sets up a payload resource with PayloadBytes, and sometimes a
 * temporary file, then calls Run. Run builds a fresh dialog from the command line and initialises
 * it. The fixture's channel factory records each product id the dialog searches for and never
 * returns a channel, so every search that starts ends without a controller. The harness keeps its
 * state between runs, so tests that run more than once reset the fakes they check before each Run.
 */
#include "text/InformationText.h"
#include "text/VersionBlock.h"
#include "support/DialogHarness.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The help text exactly as the dialog emits it: silent mode writes it followed by one extra
// newline, and interactive mode uses it unchanged as the body of a box.
const std::string helpText =
    "Proper command line format is:\n\n/f Filename\tUse payload file\n/? /h\t\tShow this help text\n/i\t\tIgnore "
    "ProductId / Revision\n\t\t\t(forced download)\n/p\t\tShow Payload Information\n/s\t\tSilent Mode\n\t\t\t(no "
    "user interface, revision ignored)\n/v\t\tShow Software Version\n/m /x\t\tShow Exit Status Message Codes\n/a\t\t"
    "Auto Detect Hot Plugged Controllers\n\t\t\t(ignored in silent mode)\n\n";
// The caption and text of the box shown when a search ends without a controller, joined by '|' as
// BoxTexts joins them; since no channel is ever returned, most interactive runs here end with this
// box.
const std::string notFoundBox = "Finding Ombrix Touch Device|Error - Unable to find controller.";

// Header fields and image length for a built payload. The defaults give an ordinary payload whose
// size field matches its 64-byte image, with equal source and target ids and version 0x0106, which
// the information line prints four wide as " 106".
struct PayloadSpec {
    std::uint16_t source = 0x053F;
    std::uint16_t target = 0x053F;
    std::uint32_t flags = 0;
    std::uint16_t version = 0x0106;
    // The header's claimed image size, kept apart from imageLength, the number of bytes actually
    // appended; the load-error tests set it to 65 against 64 to make loading fail.
    std::uint32_t size = 64;
    std::size_t imageLength = 64;
};

// Serializes the header, then appends imageLength filler bytes. The whole buffer is first filled
// with 0xA5, and the header bytes then overwrite its start, so the image is all 0xA5.
std::vector<std::uint8_t> PayloadBytes(const PayloadSpec& spec) {
    PayloadHeader header;
    header.size = spec.size;
    header.sourceProductId = spec.source;
    header.targetProductId = spec.target;
    header.flags = spec.flags;
    header.version = spec.version;
    const auto head = SerializePayloadHeader(header);
    std::vector<std::uint8_t> bytes(head.size() + spec.imageLength, 0xA5);
    std::copy(head.begin(), head.end(), bytes.begin());
    return bytes;
}

// A header-only payload carrying PlaceholderFlags, with zero size and no image bytes. Tests use it
// where no real embedded payload should be found; its information line still reads 0xffff for both
// ids and ffff for the version.
PayloadSpec Placeholder() {
    PayloadSpec spec;
    spec.flags = PlaceholderFlags;
    spec.size = 0;
    spec.imageLength = 0;
    return spec;
}

// The start-up sequence against recording fakes. No channel is ever handed
// out, so a search always fails; the channel factory notes the product each
// search attempt asked for.
class StartUp : public testing::Test {
protected:
    // Every test starts with version block "1.0.4" and the default embedded payload; a test
    // replaces either one before it calls Run.
    StartUp() {
        harness.resources.SetVersionBlock(BuildVersionBlock("1.0.4"));
        harness.resources.SetPayload(PayloadBytes({}));
        // Asks the dialog which product it is searching for at this moment and records the id only
        // when it differs from the last one recorded, so repeated attempts for one product count
        // once; returning nullptr makes every attempt fail.
        harness.createChannel = [this]() -> std::unique_ptr<ZQ_IO> {
            // dialog is assigned in Run before OnInitDialog is called, so here it points at the
            // dialog under test.
            const auto id = dialog->Run().SearchProductId();
            if (searchedIds.empty() || searchedIds.back() != id) searchedIds.push_back(id);
            return nullptr;
        };
    }

    // Accepts either a text command line or a parsed CommandLine. The dialog is replaced on every
    // call, so a test may call Run several times against the same harness. OnInitDialog must
    // return true even when the run ends early.
    template <typename CommandLineForm>
    void Run(const CommandLineForm& commandLine) {
        dialog = harness.MakeDialog(commandLine);
        EXPECT_TRUE(dialog->OnInitDialog());
    }

    // Flattens each recorded message box to caption|text in the order the boxes were shown, so a
    // whole box sequence can be compared with one EXPECT_EQ.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : harness.window.boxes) texts.push_back(box.caption + "|" + box.text);
        return texts;
    }

    DialogHarness harness;
    std::unique_ptr<CZQ_UEFI_CapsuleDlg> dialog;
    // Consecutive distinct product ids searched for; a test that runs more than once must clear it
    // between runs.
    std::vector<std::uint32_t> searchedIds;
};

// With /s and /? the frame is still initialised first. The help then goes to a console opened
// once, followed by a key prompt and a wait for a key. The window is hidden once and closed once,
// no box appears, nothing is searched for, and the exit status maps to 0.
TEST_F(StartUp, SilentHelpPrintsWaitsForAKeyAndEnds) {
    Run("/s /?");
    ASSERT_FALSE(harness.window.calls.empty());
    EXPECT_EQ(harness.window.calls.front(), "InitializeFrame:&About ZQ_UEFI_Capsule...");
    const std::vector<std::string> console = {"Open", "Write:" + helpText + "\n", "Write:Press any key to exit\n",
                                              "WaitForKey"};
    EXPECT_EQ(harness.console.calls, console);
    EXPECT_EQ(harness.window.hideForSilentCount, 1);
    EXPECT_EQ(harness.window.closeRequests, 1);
    EXPECT_TRUE(harness.window.boxes.empty());
    EXPECT_TRUE(searchedIds.empty());
    EXPECT_EQ(MapExitStatus(dialog->resultCode), 0);
}

// The platform starts watching for devices only where an arrival can start a
// cycle, and before the first search, so a controller plugged in during the
// first cycle is seen.
TEST_F(StartUp, DevicesAreWatchedOnlyInAnAutoDetectUpdateThatIsNotSilent) {
    struct Case {
        const char* commandLine;
        std::uint32_t payloadFlags;
        bool watched;
    };
    // Watching is turned on by /a or by the header's AutoDetect flag, and turned off by silence
    // from either the switch or the header, and also by /l or /c.
    const Case cases[] = {
        {"/a", 0, true},
        {"", RunFlag::AutoDetect, true},
        {"", 0, false},
        {"/a /s", 0, false},
        {"/a", RunFlag::Silent, false},
        {"/a /p", 0, true},  // the information is shown, then the update runs
        {"/a /l", 0, false},
        {"/a /c", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        PayloadSpec spec;
        spec.flags = c.payloadFlags;
        harness.resources.SetPayload(PayloadBytes(spec));
        searchedIds.clear();
        std::vector<std::size_t> searchesBeforeWatch;
        // Records how many searches had already happened when watching began, so the expected {0}
        // means exactly one watch, started before any search.
        harness.watchArrivals = [&] { searchesBeforeWatch.push_back(searchedIds.size()); };
        Run(c.commandLine);
        EXPECT_EQ(searchesBeforeWatch, c.watched ? std::vector<std::size_t>{0} : std::vector<std::size_t>{});
    }
}

// In silent mode the four information switches write to a single console, one write each, in the
// order help, version, status codes, payload, whatever their order on the command line. A single
// key prompt and wait follow, and the result is Success.
TEST_F(StartUp, SilentInformationComesInFixedOrderOnOneConsole) {
    Run("/p /m /v /? /s");
    const std::vector<std::string> writes = {
        helpText + "\n",
        "ProductVersion 1.0.4\n\n",
        std::string(StatusCodesText()) + "\n",
        "Source Product ID = 0x053f, Target Product ID = 0x053f, Version =  106\n\n",
        "Press any key to exit\n",
    };
    EXPECT_EQ(harness.console.writes, writes);
    EXPECT_EQ(harness.console.opens, 1);
    EXPECT_EQ(harness.console.calls.front(), "Open");
    EXPECT_EQ(harness.console.keyWaits, 1);
    EXPECT_EQ(harness.window.closeRequests, 1);
    EXPECT_EQ(dialog->resultCode, ResultCode::Success);
}

// With a placeholder resource and /f, the payload information still describes the resource, with
// 0xffff ids and version ffff, and the payload record's data stays null.
TEST_F(StartUp, PayloadInformationShowsTheResourceNotTheFile) {
    harness.resources.SetPayload(PayloadBytes(Placeholder()));
    TempFile file(std::vector<std::uint8_t>(16, 1));
    Run("/s /p /f " + file.RelativePath());
    const std::vector<std::string> writes = {
        "Source Product ID = 0xffff, Target Product ID = 0xffff, Version = ffff\n\n",
        "Press any key to exit\n",
    };
    EXPECT_EQ(harness.console.writes, writes);
    EXPECT_EQ(dialog->payload->data, nullptr);
}

TEST_F(StartUp, MissingVersionResource) {
    // The version resource fails to lock.
    harness.resources.versionStatus = ResourceStatus::LockFailed;

    // With another item the run still ends after the key, with the resource's code.
    Run("/s /v /m");
    // Only two writes, the first being the status codes; no version line is written.
    EXPECT_EQ(harness.console.writes.size(), 2u);
    EXPECT_EQ(harness.console.writes[0], std::string(StatusCodesText()) + "\n");
    EXPECT_EQ(harness.window.closeRequests, 1);
    EXPECT_EQ(dialog->resultCode, ResultCode::ResourceLockFailed);
    // ResourceLockFailed maps to exit status 1009, the same status that the payload load failures
    // below end with.
    EXPECT_EQ(MapExitStatus(dialog->resultCode), 1009);

    // Alone it prints nothing and the run goes on; the payload's result replaces the code.
    harness.console = FakeConsole();
    harness.window = FakeWindow();
    Run("/s /v");
    EXPECT_TRUE(harness.console.calls.empty());
    EXPECT_FALSE(searchedIds.empty());
    EXPECT_NE(dialog->resultCode, ResultCode::ResourceLockFailed);
}

// In interactive mode each information item becomes a box, in the order help, version, status
// codes, payload. The box texts lack the extra trailing newline that the console writes add. The
// run then goes on into a search that ends with the not-found box, and no console is opened.
TEST_F(StartUp, InteractiveInformationIsShownInBoxesAndTheRunGoesOn) {
    Run("/p /m /v /?");
    const std::vector<std::string> boxes = {
        "Ombrix ZORuruvo Help|" + helpText,
        "Ombrix ZORuruvo Version|ProductVersion 1.0.4\n",
        "Ombrix ZORuruvo Exit Messages|" + std::string(StatusCodesText()),
        "Ombrix ZORuruvo Payload Info|Source Product ID = 0x053f, Target Product ID = 0x053f, Version =  106\n",
        notFoundBox,
    };
    EXPECT_EQ(BoxTexts(), boxes);
    EXPECT_TRUE(harness.console.calls.empty());
    EXPECT_FALSE(searchedIds.empty());
}

// Help and status-code bits set in the payload header are ignored: with an empty command line,
// only the not-found box appears.
TEST_F(StartUp, HeaderFlagsNeverAskForInformation) {
    PayloadSpec spec;
    spec.flags = RunFlag::ShowHelp | RunFlag::ShowStatusCodes;
    harness.resources.SetPayload(PayloadBytes(spec));
    Run("");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{notFoundBox});
    EXPECT_TRUE(harness.console.calls.empty());
}

// When there is neither an embedded payload nor a file, the run ends with exit status 0, without
// searching and without opening a console.
TEST_F(StartUp, NoPayloadEndsWithStatusZero) {
    struct Case {
        const char* label;
        ResourceStatus status;  // of the payload resource
        std::string commandLine;
        std::size_t fileDialogs;
        std::vector<std::string> boxes;
        std::string printed;
    };
    const std::string noPayloadBox = "Select Firmware File to Load|No firmware payload or file specified.";
    const std::string noPayloadLine = "No payload in executable or payload file name specified.\n";
    // Silent cases print one line to stdout without asking for a file, even with a bare /f.
    // Interactive cases open one file dialog, and when it yields nothing they show a single box.
    const Case cases[] = {
        {"silent", ResourceStatus::Ok, "/s", 0, {}, noPayloadLine},
        {"silent, file switch last", ResourceStatus::Ok, "/s /f", 0, {}, noPayloadLine},
        {"silent, no resource", ResourceStatus::NotFound, "/s", 0, {}, noPayloadLine},
        {"interactive, dialog cancelled", ResourceStatus::Ok, "", 1, {noPayloadBox}, ""},
        {"interactive, unmappable resource", ResourceStatus::LockFailed, "", 1, {noPayloadBox}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        harness.window = FakeWindow();
        harness.console = FakeConsole();
        // Each case starts from the header-only placeholder resource; c.status sets how the
        // payload resource lookup itself ends.
        harness.resources.SetPayload(PayloadBytes(Placeholder()));
        harness.resources.payloadStatus = c.status;
        searchedIds.clear();

        Run(c.commandLine);
        EXPECT_EQ(harness.window.openFileRequests.size(), c.fileDialogs);
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(harness.console.stdoutText, c.printed);
        EXPECT_EQ(harness.console.stderrText, "");
        EXPECT_EQ(harness.console.opens, 0);
        EXPECT_EQ(harness.window.closeRequests, 1);
        EXPECT_TRUE(searchedIds.empty());
        EXPECT_EQ(MapExitStatus(dialog->resultCode), 0);
    }
}

// A payload file that cannot be read fails the run with exit status 1009, whether it was named on
// the command line or picked in the dialog. The message goes to stderr and, in interactive mode,
// also into a box, and no search starts.
TEST_F(StartUp, NamedPayloadFileThatCannotBeLoadedIsAFailure) {
    TempFile empty(std::vector<std::uint8_t>{});
    const std::string missing = "no_such_payload.bin";
    const std::string folder = ".";
    // strerror(ENOENT) supplies the C library's own wording, so the expected text matches whatever
    // the library reports for a file that does not exist.
    const std::string missingReason = std::string("\": ") + std::strerror(ENOENT);
    struct Case {
        const char* label;
        std::string commandLine;
        std::optional<std::string> chosen;  // the open-file dialog's answer
        std::string name;                   // the file the message names
        std::string reason;                 // after the name
    };
    // In the /s /i case the bare name after /i is still taken as the payload file. The dialog case
    // answers with the absolute path, while the command-line cases use the relative one.
    const Case cases[] = {
        {"silent, missing file", "/s /f " + missing, std::nullopt, missing, missingReason},
        {"silent, forced, missing file", "/s /i " + missing, std::nullopt, missing, missingReason},
        {"silent, a folder", "/s /f " + folder, std::nullopt, folder, "\": it is not a regular file"},
        {"silent, empty file", "/s /f " + empty.RelativePath(), std::nullopt, empty.RelativePath(),
         "\": the file is empty"},
        {"interactive, missing file", "/f " + missing, std::nullopt, missing, missingReason},
        {"interactive, chosen in the dialog", "", empty.Path(), empty.Path(), "\": the file is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        harness.window = FakeWindow();
        harness.window.openFileAnswer = c.chosen;
        harness.console = FakeConsole();
        harness.resources.SetPayload(PayloadBytes(Placeholder()));
        searchedIds.clear();

        Run(c.commandLine);
        // The silent cases are exactly those whose command line begins with /s.
        const bool silent = c.commandLine.starts_with("/s");
        // c.reason begins with the closing quote, so the folder case reads: cannot load the
        // payload file ".": it is not a regular file.
        const std::string message = "cannot load the payload file \"" + c.name + c.reason;
        EXPECT_EQ(harness.console.stderrText, message + "\n");
        EXPECT_EQ(harness.console.stdoutText, "");
        EXPECT_EQ(BoxTexts(), silent ? std::vector<std::string>{}
                                     : std::vector<std::string>{"Select Firmware File to Load|" + message});
        EXPECT_EQ(harness.window.closeRequests, 1);
        EXPECT_TRUE(searchedIds.empty());
        EXPECT_EQ(MapExitStatus(dialog->resultCode), 1009);
    }
}

// With only a placeholder embedded, /f loads the named 1000-byte file into a payload record that
// owns its data.
TEST_F(StartUp, PayloadFileFromTheCommandLine) {
    harness.resources.SetPayload(PayloadBytes(Placeholder()));
    TempFile file(std::vector<std::uint8_t>(1000, 0x3C));
    Run("/s /f " + file.RelativePath());
    ASSERT_NE(dialog->payload, nullptr);
    EXPECT_EQ(dialog->payloadFileName, file.RelativePath());
    EXPECT_EQ(dialog->payload->size, 1000u);
    EXPECT_TRUE(dialog->payload->ownsData);
    // A file payload fits any product.
    ASSERT_FALSE(searchedIds.empty());
    EXPECT_EQ(searchedIds.front(), 0xFFFFu);
}

TEST_F(StartUp, ParsedCommandLineIsTakenAsGiven) {
    // As the Linux program hands it over: an absolute path, which the text
    // form would read as a switch.
    harness.resources.SetPayload(PayloadBytes(Placeholder()));
    TempFile file(std::vector<std::uint8_t>(1000, 0x3C));
    // The flags are combined with |, and the path is handed over unchanged; the dialog must end up
    // silent with that file loaded.
    Run(CommandLine{RunFlag::Silent | RunFlag::PayloadFile, file.Path()});
    EXPECT_TRUE(dialog->silent);
    EXPECT_EQ(dialog->payloadFileName, file.Path());
    ASSERT_NE(dialog->payload, nullptr);
    EXPECT_EQ(dialog->payload->size, 1000u);
}

// A real embedded payload takes precedence over /f: the record reports the header's 64-byte size,
// does not own its data, and the search starts with the header's source id.
TEST_F(StartUp, EmbeddedPayloadWinsOverAFileName) {
    TempFile file(std::vector<std::uint8_t>(10, 0x3C));
    Run("/f " + file.RelativePath());
    ASSERT_NE(dialog->payload, nullptr);
    EXPECT_EQ(dialog->payload->size, 64u);
    EXPECT_FALSE(dialog->payload->ownsData);
    // The record points into the resource buffer just past the header, so it stays usable only
    // while harness.resources keeps payloadBytes.
    EXPECT_EQ(dialog->payload->data, harness.resources.payloadBytes.data() + PayloadHeaderSize);
    ASSERT_FALSE(searchedIds.empty());
    EXPECT_EQ(searchedIds.front(), 0x053Fu);
}

// A header size of 65 against 64 image bytes fails the load. In interactive mode one Verifying
// Firmware box reports the error, and the window closes without a search. In silent mode there is
// no box and the exit status is 1009.
TEST_F(StartUp, LoadErrorIsReportedAndEndsTheRun) {
    PayloadSpec oversize;
    oversize.size = 65;  // one byte more than the resource holds
    // The error value the fake resource layer reports; the box prints it in hex without a prefix,
    // so 0x57 appears as 57.
    harness.resources.lastError = 0x57;
    harness.resources.SetPayload(PayloadBytes(oversize));

    Run("");
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Verifying Firmware|Error 8003c012 loading firmware, Win error 57."});
    EXPECT_EQ(harness.window.closeRequests, 1);
    EXPECT_EQ(dialog->resultCode, ResultCode::ResourceLoadFailed);
    EXPECT_TRUE(searchedIds.empty());

    // Only the window is reset, so the same failing resource is loaded again, this time in silent
    // mode.
    harness.window = FakeWindow();
    Run("/s");
    EXPECT_TRUE(harness.window.boxes.empty());
    EXPECT_EQ(harness.window.closeRequests, 1);
    EXPECT_EQ(MapExitStatus(dialog->resultCode), 1009);
    EXPECT_TRUE(searchedIds.empty());
}

// When the resource layer supplies its own text for the load result, that text replaces the built
// message, and loadErrorResults shows that the text was asked for result 0x8003C012.
TEST_F(StartUp, LoadErrorInThePlatformsOwnWords) {
    PayloadSpec oversize;
    oversize.size = 65;
    harness.resources.lastError = 0x57;
    harness.resources.loadErrorText = "Error 8003c012 loading firmware.";
    harness.resources.SetPayload(PayloadBytes(oversize));

    Run("");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Verifying Firmware|Error 8003c012 loading firmware."});
    EXPECT_EQ(harness.resources.loadErrorResults, std::vector<std::uint32_t>{0x8003C012});
    EXPECT_EQ(dialog->resultCode, ResultCode::ResourceLoadFailed);
}

// A 10-byte resource, shorter than a header, fails as a load error with a Verifying Firmware box
// instead of falling back to the file dialog.
TEST_F(StartUp, TooShortResourceIsALoadError) {
    harness.resources.SetPayload(std::vector<std::uint8_t>(10, 0));
    Run("");
    ASSERT_EQ(harness.window.boxes.size(), 1u);
    EXPECT_EQ(harness.window.boxes[0].caption, "Verifying Firmware");
    EXPECT_TRUE(harness.window.openFileRequests.empty());
    EXPECT_EQ(dialog->resultCode, ResultCode::ResourceLoadFailed);
}

// A Silent flag in the header makes the dialog silent only after the command-line information has
// been shown, so the help box comes before HideForSilent in the window's call log.
TEST_F(StartUp, HeaderSilentFlagHidesTheWindowAfterTheInformationBoxes) {
    PayloadSpec spec;
    spec.flags = RunFlag::Silent;
    harness.resources.SetPayload(PayloadBytes(spec));
    Run("/?");

    EXPECT_TRUE(dialog->silent);
    EXPECT_EQ(harness.window.hideForSilentCount, 1);
    // The help box came first, and the failed search shows no box any more.
    ASSERT_EQ(harness.window.boxes.size(), 1u);
    EXPECT_EQ(harness.window.boxes[0].caption, "Ombrix ZORuruvo Help");
    const auto& calls = harness.window.calls;
    // calls holds the names of the window calls in order. The first entry that starts with
    // MessageBox must come before HideForSilent; the iterators are compared by position in the
    // log.
    const auto box =
        std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.rfind("MessageBox", 0) == 0; });
    const auto hide = std::find(calls.begin(), calls.end(), "HideForSilent");
    EXPECT_LT(box, hide);
    EXPECT_TRUE(harness.console.calls.empty());

    // Already silent from the command line: hidden once only.
    harness.window = FakeWindow();
    Run("/s");
    EXPECT_EQ(harness.window.hideForSilentCount, 1);
}

// Command-line switches and header flags combine into carrySettings, autoDetect and force, and the
// close button is hidden exactly in the runs that do not auto-detect.
TEST_F(StartUp, MergedFlagsSetTheRunState) {
    struct Case {
        const char* label;
        std::string commandLine;
        std::uint32_t headerFlags;
        bool carrySettings;
        bool autoDetect;
        bool force;
    };
    // carrySettings is true by default and is cleared by /b, by a header DiscardSettings flag, and
    // also by /a, while a header AutoDetect flag leaves it set; on this point the switch and the
    // header flag differ.
    const Case cases[] = {
        {"nothing", "", 0, true, false, false},
        {"/b", "/b", 0, false, false, false},
        {"/a", "/a", 0, false, true, false},
        {"header discards settings", "", RunFlag::DiscardSettings, false, false, false},
        {"header auto-detect", "", RunFlag::AutoDetect, true, true, false},
        {"/i", "/i", 0, true, false, true},
        {"header force", "", RunFlag::Force, true, false, true},
        {"silent auto-detect", "/s /a", 0, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        harness.window = FakeWindow();
        PayloadSpec spec;
        spec.flags = c.headerFlags;
        harness.resources.SetPayload(PayloadBytes(spec));
        Run(c.commandLine);
        EXPECT_EQ(dialog->carrySettings, c.carrySettings);
        EXPECT_EQ(dialog->autoDetect, c.autoDetect);
        EXPECT_EQ(dialog->force, c.force);
        EXPECT_EQ(harness.window.hideCloseButtonCount, c.autoDetect ? 0 : 1);
    }
}

// Each case lists the products searched for, in order, whether the dialog arms the kind check, and
// the payload kind it takes. Every case ends with the not-found box and ControllerNotFound.
TEST_F(StartUp, ProductSearchedForAndKindCheck) {
    struct Case {
        const char* label;
        std::string commandLine;
        std::uint16_t source;
        std::uint16_t target;
        std::uint32_t flags;
        std::vector<std::uint32_t> searched;  // product of each search attempt
        bool kindCheck;
        std::uint32_t payloadKind;
    };
    const std::uint32_t kind = RunFlag::FirmwareKind;
    // In these cases the search goes source, then target when it differs, then 0x0502 unless
    // 0x0502 was already searched. Forcing, by /i or by the header, replaces source and target
    // with 0xFFFF. The kind check is armed only for an unforced 0xFFFF or 0x0502 source.
    // payloadKind is 1 only where the check is armed and the header carries FirmwareKind.
    const Case cases[] = {
        {"source, then target, then bootloader", "", 0x053F, 0x0540, kind, {0x053F, 0x0540, 0x0502}, false, 0},
        {"same source and target", "", 0x053F, 0x053F, 0, {0x053F, 0x0502}, false, 0},
        {"forced by the command line", "/i", 0x053F, 0x0540, kind, {0xFFFF, 0x0502}, false, 0},
        {"forced by the header", "", 0x053F, 0x0540, RunFlag::Force | kind, {0xFFFF, 0x0502}, false, 0},
        {"any source arms the kind check", "", 0xFFFF, 0x053F, kind, {0xFFFF, 0x053F, 0x0502}, true, 1},
        {"bootloader source arms the kind check", "", 0x0502, 0x053F, 0, {0x0502, 0x053F}, true, 0},
        {"forced bootloader source: no kind check", "/i", 0x0502, 0x053F, kind, {0xFFFF, 0x0502}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        harness.window = FakeWindow();
        searchedIds.clear();
        PayloadSpec spec;
        spec.source = c.source;
        spec.target = c.target;
        spec.flags = c.flags;
        harness.resources.SetPayload(PayloadBytes(spec));
        Run(c.commandLine);
        EXPECT_EQ(searchedIds, c.searched);
        EXPECT_EQ(dialog->kindCheck, c.kindCheck);
        EXPECT_EQ(dialog->payloadKind, c.payloadKind);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{notFoundBox});
        EXPECT_EQ(dialog->resultCode, ResultCode::ControllerNotFound);
    }
}

// When the allocator yields no payload record, no resource is looked up, no box is shown, the
// window closes, and the exit status is 1006, even though only /? was given.
TEST_F(StartUp, PayloadRecordAllocationFailure) {
    harness.allocator.payload = [] { return std::unique_ptr<PayloadImage>(); };
    Run("/?");
    EXPECT_EQ(dialog->payload, nullptr);
    EXPECT_EQ(harness.resources.payloadLookups, 0);
    EXPECT_TRUE(harness.window.boxes.empty());
    EXPECT_EQ(harness.window.closeRequests, 1);
    EXPECT_EQ(MapExitStatus(dialog->resultCode), 1006);
}

// A search device that can't be had ends the run with 1006, quietly: it is
// no "controller not found", and no timer starts.
TEST_F(StartUp, SearchDeviceAllocationFailure) {
    // Counts the requests for a search device; exactly one is expected, so the run does not ask
    // again after the first empty answer.
    int asked = 0;
    harness.allocator.device = [&](DeviceRoute, ZQ_DeviceOwner&, std::int32_t) {
        ++asked;
        return std::unique_ptr<ZQ_Device>();
    };
    Run("");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(MapExitStatus(dialog->resultCode), 1006);
    EXPECT_TRUE(harness.window.boxes.empty());
    EXPECT_EQ(harness.window.closeRequests, 1);
    EXPECT_TRUE(harness.window.timersStarted.empty());
}

}  // namespace
