// The error report after a failed pass: the status line names the position
// and the result, and the controller is put back into service when anything
// was written to it.

#include "base/Products.h"
#include "host/ZQ_Clock.h"
#include "text/MessageFormatter.h"
#include "text/StringTable.h"
#include "update/DeviceCommands.h"
#include "update/UpdateReporter.h"
#include "update/UpdateRun.h"
#include "update/UpdateTiming.h"

using namespace UpdateTiming;

void UpdateRun::ErrorReport(std::int32_t position, bool untouched) {
    reporter_.SetStatus(StringId::FirmwareDownload,
                        FormatMessageText(LoadStringId(StringId::DownloadError),
                                          {static_cast<std::uint32_t>(position), ToValue(result_)}));
    WaitSeconds(MessageSeconds);
    if (untouched) {
        writeDevice_->CloseCurrent();
        return;
    }

    // Put the controller back into service where it can be reached.
    if (commands::SetMode(*writeDevice_, ControllerMode::Start)) return;
    writeDevice_->CloseCurrent();
    for (int attempt = 0; attempt < RecoveryAttempts; ++attempt) {
        clock_.Sleep(RecoveryPauseMs);
        if (writeDevice_->SelectController(static_cast<std::uint16_t>(writeIndex_))) {
            commands::SetMode(*writeDevice_, ControllerMode::Start);
            return;
        }
    }
}
