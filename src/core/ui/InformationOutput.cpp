/*
 * Shows the information the command line asks for (help, version, status codes, payload) as one
 * box each in an interactive run, or prints it to a console in a silent run, opening the console
 * only at the first line. The version text is read from the resource's version block through
 * ScanProductVersion, and a resource failure becomes the dialog's result code.
 */
#include "base/Products.h"
#include "text/InformationText.h"
#include "text/VersionBlock.h"
#include "host/ZQ_Console.h"
#include "host/ZQ_Resources.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"

#include <string>

namespace {

// Ok maps to Success, and a status outside the four cases to ResourceNotFound.
ResultCode ResourceFailure(ResourceStatus status) {
    switch (status) {
        case ResourceStatus::Ok: return ResultCode::Success;
        case ResourceStatus::NotFound: return ResultCode::ResourceNotFound;
        case ResourceStatus::LoadFailed: return ResultCode::ResourceLoadFailed;
        case ResourceStatus::LockFailed: return ResultCode::ResourceLockFailed;
    }
    return ResultCode::ResourceNotFound;
}

}  // namespace

// An interactive run returns false even after showing boxes, so start-up goes on; a silent run
// returns true only if it printed, and LoadPayload then waits for a key and ends the run.
bool CZQ_UEFI_CapsuleDlg::ShowInformation(RunFlags commandLineFlags) {
    // The information shows the payload as the resource gave it: a payload
    // file is read only later.
    const std::string payloadInfo =
        payload ? PayloadInfoText(payload->sourceProductId, payload->targetProductId, payload->version)
                : PayloadInfoText(AnyProductId, AnyProductId, NoVersion);

    if (!(commandLineFlags & RunFlag::Silent)) {
        if (commandLineFlags & RunFlag::ShowHelp) ShowBox(HelpText, HelpCaption, BoxType::Ok);
        // When the version can't be read, no box appears and the other flags still run.
        if ((commandLineFlags & RunFlag::ShowVersion) && ReadProductVersion()) {
            ShowBox(versionText, VersionCaption, BoxType::Ok);
        }
        if (commandLineFlags & RunFlag::ShowStatusCodes) ShowBox(StatusCodesText(), StatusCodesCaption, BoxType::Ok);
        if (commandLineFlags & RunFlag::ShowPayloadInfo) ShowBox(payloadInfo, PayloadInfoCaption, BoxType::Ok);
        return false;
    }

    bool consoleOpen = false;
    bool printed = false;
    // The console opens at the first line only, so flags that print nothing leave it closed.
    const auto print = [&](std::string_view text) {
        if (!consoleOpen) {
            OpenConsole();
            consoleOpen = true;
        }
        host_.console.Write(std::string(text) + "\n");
        printed = true;
    };
    if (commandLineFlags & RunFlag::ShowHelp) print(HelpText);
    if ((commandLineFlags & RunFlag::ShowVersion) && ReadProductVersion()) print(versionText);
    if (commandLineFlags & RunFlag::ShowStatusCodes) print(StatusCodesText());
    if (commandLineFlags & RunFlag::ShowPayloadInfo) print(payloadInfo);
    return printed;
}

// A missing key returns false without touching `resultCode`; only a resource failure sets it.
// `versionText` changes only on success.
bool CZQ_UEFI_CapsuleDlg::ReadProductVersion() {
    const ResourceBytes block = host_.resources.VersionBlock();
    if (block.status != ResourceStatus::Ok) {
        resultCode = ResourceFailure(block.status);
        return false;
    }
    const auto text = ScanProductVersion(block.bytes);
    if (!text) return false;
    versionText = *text;
    return true;
}

void CZQ_UEFI_CapsuleDlg::OpenConsole() { host_.console.Open(); }
