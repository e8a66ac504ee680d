/*
 * Builds the dialog and forwards its reporting (status line, message boxes, progress, message
 * pumping, closing) and its device-owner needs (channels, clock, standard output) to the host's
 * window, console and clock. The settings journal writes its lines to standard error, and the
 * update run gets this dialog both as device owner and as reporter.
 */
#include "ui/CZQ_UEFI_CapsuleDlg.h"

#include "host/ZQ_Console.h"
#include "text/StringTable.h"

#include <utility>

// Members are built in declaration order, so the journal takes the store from the parameter `host`
// while `host_` is not yet built; its lambda reads `host_` only when called. `run_` comes after
// `host_`, so it can take `host_.allocator`.
CZQ_UEFI_CapsuleDlg::CZQ_UEFI_CapsuleDlg(std::string commandLineText, DialogHost host)
    : commandLine(std::move(commandLineText)),
      journal_(host.stateStore, [this](std::string_view line) { host_.console.WriteStderr(std::string(line) + "\n"); }),
      host_(std::move(host)),
      run_(*this, *this, journal_, host_.allocator) {}

// OnInitDialog uses `parsedCommandLine` when set and parses the empty text only otherwise.
CZQ_UEFI_CapsuleDlg::CZQ_UEFI_CapsuleDlg(CommandLine parsed, DialogHost host)
    : CZQ_UEFI_CapsuleDlg(std::string(), std::move(host)) {
    parsedCommandLine = std::move(parsed);
}

// Devices, controllers and the payload record are released by their owners;
// the destroy handler has already let go of anything tied to the window.
CZQ_UEFI_CapsuleDlg::~CZQ_UEFI_CapsuleDlg() = default;

// A caption of 0 shows `text` alone; any other id prefixes its string and " - ". `statusText`
// keeps the last line shown.
void CZQ_UEFI_CapsuleDlg::SetStatus(int captionId, std::string_view text) {
    if (captionId != 0) {
        statusText = std::string(LoadStringId(captionId)) + " - " + std::string(text);
    } else {
        statusText = std::string(text);
    }
    host_.window.SetStatusText(statusText);
}

// With no message id, the title's string is the whole line; otherwise the title becomes the
// message's caption.
void CZQ_UEFI_CapsuleDlg::ShowStatusMessage(int titleId, int messageId) {
    if (messageId == 0) {
        SetStatus(0, LoadStringId(titleId));
        return;
    }
    SetStatus(titleId, LoadStringId(messageId));
}

BoxAnswer CZQ_UEFI_CapsuleDlg::ShowBox(int textId, int captionId, BoxType type) {
    return ShowBox(LoadStringId(textId), LoadStringId(captionId), type);
}

BoxAnswer CZQ_UEFI_CapsuleDlg::ShowBox(std::string_view text, std::string_view caption, BoxType type) {
    return host_.window.MessageBox(text, caption, type);
}

void CZQ_UEFI_CapsuleDlg::SetProgressRange(int low, int high) { host_.window.SetProgressRange(low, high); }

void CZQ_UEFI_CapsuleDlg::SetProgressPos(int pos) { host_.window.SetProgressPos(pos); }

void CZQ_UEFI_CapsuleDlg::PumpMessages() { host_.window.PumpMessages(); }

// Setting `closing_` first makes TakesArrivals false, so arrivals after this point are refused.
void CZQ_UEFI_CapsuleDlg::Close() {
    closing_ = true;
    host_.window.RequestClose();
}

void CZQ_UEFI_CapsuleDlg::HideForSilent() { host_.window.HideForSilent(); }

// With no factory from the host, no channel is made and the caller gets null.
std::unique_ptr<ZQ_IO> CZQ_UEFI_CapsuleDlg::CreateChannel() {
    if (!host_.createChannel) return nullptr;
    return host_.createChannel();
}

ZQ_Clock& CZQ_UEFI_CapsuleDlg::Clock() { return host_.clock; }

void CZQ_UEFI_CapsuleDlg::PrintStdout(std::string_view text) { host_.console.WriteStdout(text); }
