#pragma once
// What the update run shows while it works, and the message pump that keeps
// the window responsive during its waits. The main dialog implements it.

#include "text/BoxKinds.h"

#include <string_view>

class UpdateReporter {
public:
    virtual ~UpdateReporter() = default;
    // Status line: string `captionId`, " - ", `text`; caption 0 shows the text alone.
    virtual void SetStatus(int captionId, std::string_view text) = 0;
    virtual BoxAnswer ShowBox(std::string_view text, std::string_view caption, BoxType type) = 0;
    virtual void SetProgressRange(int low, int high) = 0;
    virtual void SetProgressPos(int pos) = 0;
    // Dispatches every message waiting for the window.
    virtual void PumpMessages() = 0;
};
