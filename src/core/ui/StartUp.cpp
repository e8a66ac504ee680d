#include "base/Products.h"
#include "base/CommandLine.h"
#include "text/InformationText.h"
#include "host/ZQ_Console.h"
#include "host/ZQ_Resources.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"
#include "text/MessageFormatter.h"
#include "text/StringTable.h"
#include "text/VersionBlock.h"

#include <optional>
#include <string>
#include <utility>

// The dialog's initialisation: from the command line to the controller search.
// Every early end sends the dialog a close request; the handler itself always
// returns true.
bool CZQ_UEFI_CapsuleDlg::OnInitDialog() {
    host_.window.InitializeFrame(LoadStringId(StringId::AboutItem));

    const CommandLine parsed = parsedCommandLine ? *parsedCommandLine : ParseCommandLine(commandLine);
    RecordStart(parsed.mode);
    if (parsed.fileName) payloadFileName = *parsed.fileName;
    if (parsed.flags & RunFlag::Silent) {
        silent = true;
        HideForSilent();
    }
    // A listing needs no payload, and neither it nor a check shows a window.
    if (parsed.mode != RunMode::Update) HideForSilent();
    if (parsed.mode == RunMode::List) {
        ListControllers(parsed.json);
        Close();
        return true;
    }

    if (!LoadPayload(parsed.flags)) {
        Close();
        return true;
    }
    RecordPayload();
    ApplyRunFlags(parsed.flags | payload->flags);
    const std::uint16_t alternativeProductId = ChooseSearchProducts();

    if (host_.payloadLoaded) host_.payloadLoaded(*payload);
    if (parsed.mode == RunMode::Check) {
        CheckControllers(alternativeProductId, parsed.json);
        Close();
        return true;
    }
    // Watching from before the first search: a controller plugged in during
    // the first cycle gets a cycle of its own.
    if (TakesArrivals() && host_.watchArrivals) host_.watchArrivals();
    ControllerSearch(alternativeProductId);
    return true;
}

// The embedded payload, else the information the command line asks for, else
// the payload file. False when the run ends here.
bool CZQ_UEFI_CapsuleDlg::LoadPayload(RunFlags commandLineFlags) {
    if (host_.allocator.payload) payload = host_.allocator.payload();
    if (!payload) {
        resultCode = ResultCode::OutOfMemory;
        return false;
    }
    payload->fileName = payloadFileName;
    LoadEmbeddedPayload(*payload, host_.resources);

    // Only the command line asks for information: the header's flags aren't merged yet.
    if (ShowInformation(commandLineFlags)) {
        host_.console.Write(std::string(PressAnyKeyText) + "\n");
        host_.console.WaitForKey();
        return false;
    }

    // No embedded payload: the file road. Nothing named ends the run with
    // status 0; a named file that can't be loaded is a failure.
    const FileChooser chooseFile = [this](const OpenFileRequest& request) { return host_.window.OpenFile(request); };
    if (payload->size == 0 && !LoadPayloadFile(*payload, silent, chooseFile)) {
        if (!payload->fileName.empty()) {
            ReportPayloadFileError();
        } else if (silent) {
            PrintStdout(NoPayloadLine);
        } else {
            ShowBox(StringId::NoPayload, StringId::SelectFirmwareFile, BoxType::Ok);
        }
        return false;
    }

    resultCode = payload->result;
    if (Failed(resultCode)) {
        if (!silent) {
            std::optional<std::string> text = host_.resources.LoadErrorText(ToValue(resultCode));
            if (!text) {
                text = FormatMessageText(LoadStringId(StringId::LoadError),
                                         {ToValue(resultCode), host_.resources.LastSystemError()});
            }
            ShowBox(*text, LoadStringId(StringId::VerifyingFirmware), BoxType::Ok);
        }
        return false;
    }
    return true;
}

// The command line's flags merged with the payload header's.
void CZQ_UEFI_CapsuleDlg::ApplyRunFlags(RunFlags flags) {
    if (flags & RunFlag::DiscardSettings) carrySettings = false;
    if ((flags & RunFlag::Silent) && !silent) {
        HideForSilent();
        silent = true;
    }
    if (flags & RunFlag::Force) force = true;
    if (flags & RunFlag::AutoDetect) autoDetect = true;
    if (!autoDetect) host_.window.HideCloseButton();
}

// The product the search looks for first; returns the one it looks for next.
std::uint16_t CZQ_UEFI_CapsuleDlg::ChooseSearchProducts() {
    if (force || (payload->flags & RunFlag::Force)) {
        searchProductId = AnyProductId;
        return AnyProductId;
    }
    searchProductId = payload->sourceProductId;
    if (searchProductId == AnyProductId || searchProductId == BootloaderProductId) {
        kindCheck = true;
        payloadKind = (payload->flags >> 8) & 1u;
    }
    return payload->targetProductId;
}

// A payload file was named (or chosen) and can't be loaded: which one and why,
// on standard error and, in an interactive run, in a box.
void CZQ_UEFI_CapsuleDlg::ReportPayloadFileError() {
    resultCode = Failed(payload->result) ? payload->result : ResultCode::FileReadFailed;
    const std::string reason = payload->fileError.empty() ? std::string("it could not be read") : payload->fileError;
    const std::string text = "cannot load the payload file \"" + payload->fileName + "\": " + reason;
    host_.console.WriteStderr(text + "\n");
    if (!silent) ShowBox(text, LoadStringId(StringId::SelectFirmwareFile), BoxType::Ok);
}

void CZQ_UEFI_CapsuleDlg::RecordStart(RunMode mode) {
    record_.mode = mode;
    const ResourceBytes block = host_.resources.VersionBlock();
    if (block.status != ResourceStatus::Ok) return;
    std::optional<std::string> text = ScanProductVersion(block.bytes);
    if (!text) return;
    // "ProductVersion 1.0.4\n": the number alone.
    const std::string_view key = "ProductVersion ";
    if (text->starts_with(key)) text->erase(0, key.size());
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
    record_.programVersion = *text;
}

void CZQ_UEFI_CapsuleDlg::RecordPayload() {
    PayloadRecord loaded{.source = payload->fileName.empty() ? std::string("embedded") : payload->fileName,
                         .sourceProductId = payload->sourceProductId,
                         .targetProductId = payload->targetProductId,
                         .version = payload->version,
                         .size = payload->size,
                         .sha256 = {}};
    if (host_.imageDigest) loaded.sha256 = host_.imageDigest(payload->Image());
    record_.payload = std::move(loaded);
}
