#include "base/Products.h"
#include "base/CommandLine.h"
#include "text/InformationText.h"
#include "host/ZQ_Console.h"
#include "host/ZQ_Resources.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"
#include "text/MessageFormatter.h"
#include "text/StringTable.h"

#include <optional>
#include <string>

// The dialog's initialisation: from the command line to the controller search.
// Every early end sends the dialog a close request; the handler itself always
// returns true.
bool CZQ_UEFI_CapsuleDlg::OnInitDialog() {
    host_.window.InitializeFrame(LoadStringId(StringId::AboutItem));

    const CommandLine parsed = ParseCommandLine(commandLine);
    RunFlags flags = parsed.flags;
    if (parsed.fileName) payloadFileName = *parsed.fileName;

    if (flags & RunFlag::Silent) {
        silent = true;
        HideForSilent();
    }

    if (host_.allocator.payload) payload = host_.allocator.payload();
    if (!payload) {
        resultCode = ResultCode::OutOfMemory;
        Close();
        return true;
    }
    payload->fileName = payloadFileName;
    LoadEmbeddedPayload(*payload, host_.resources);

    // Only the command line asks for information: the header's flags aren't merged yet.
    if (ShowInformation(flags)) {
        host_.console.Write(std::string(PressAnyKeyText) + "\n");
        host_.console.WaitForKey();
        Close();
        return true;
    }

    // No embedded payload: the file road. Its failures end the run with status 0.
    const FileChooser chooseFile = [this](const OpenFileRequest& request) { return host_.window.OpenFile(request); };
    if (payload->size == 0 && !LoadPayloadFile(*payload, silent, chooseFile)) {
        if (silent) {
            PrintStdout(NoPayloadLine);
        } else {
            ShowBox(StringId::NoPayload, StringId::SelectFirmwareFile, BoxType::Ok);
        }
        Close();
        return true;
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
        Close();
        return true;
    }

    flags |= payload->flags;
    if (flags & RunFlag::DiscardSettings) carrySettings = false;
    if ((flags & RunFlag::Silent) && !silent) {
        HideForSilent();
        silent = true;
    }
    if (flags & RunFlag::Force) force = true;
    if (flags & RunFlag::AutoDetect) autoDetect = true;
    if (!autoDetect) host_.window.HideCloseButton();

    std::uint16_t alternativeProductId = AnyProductId;
    if (force || (payload->flags & RunFlag::Force)) {
        searchProductId = AnyProductId;
    } else {
        searchProductId = payload->sourceProductId;
        alternativeProductId = payload->targetProductId;
        if (searchProductId == AnyProductId || searchProductId == BootloaderProductId) {
            kindCheck = true;
            payloadKind = (payload->flags >> 8) & 1u;
        }
    }

    if (host_.payloadLoaded) host_.payloadLoaded(*payload);
    ControllerSearch(alternativeProductId);
    return true;
}
