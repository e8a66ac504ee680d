#pragma once
// What the main dialog needs from the window that hosts it. The Windows
// dialog, the Qt window and the terminal presentation each implement it.

#include "payload/FileChooser.h"
#include "text/BoxKinds.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ZQ_Window {
public:
    virtual ~ZQ_Window() = default;

    // Start-up step 1: system menu About item (text of string 101) and icons.
    virtual void InitializeFrame(std::string_view aboutItemText) = 0;
    // Control 1000.
    virtual void SetStatusText(std::string_view text) = 0;
    // Control 1001.
    virtual void SetProgressRange(int low, int high) = 0;
    virtual void SetProgressPos(int pos) = 0;
    // Modal message box owned by the dialog.
    virtual BoxAnswer MessageBox(std::string_view text, std::string_view caption, BoxType type) = 0;
    // Open-file dialog; nullopt when cancelled.
    virtual std::optional<std::string> OpenFile(const OpenFileRequest& request) = 0;
    // Silent run: no caption, no frame, zero size at (0, 0); the window stays alive.
    virtual void HideForSilent() = 0;
    // Control 2 is visible only in auto-detect runs.
    virtual void HideCloseButton() = 0;
    // The dialog's close request (WM_CLOSE): ends the modal loop.
    virtual void RequestClose() = 0;
    // Dispatches every message waiting for the window.
    virtual void PumpMessages() = 0;
    // One-shot use of timer `id` with the given period; returns its identifier (0 on failure).
    virtual std::uint32_t StartTimer(std::uint32_t id, std::uint32_t periodMs) = 0;
    virtual void StopTimer(std::uint32_t timerId) = 0;
    // An auto-detect run starts update cycle `cycle` (from 1); nothing to show
    // by default.
    virtual void CycleStarted(std::uint32_t /*cycle*/) {}
};
