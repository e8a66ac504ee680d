// The dialog's runs that change nothing: the listing of the controllers
// found, and the check of what an update would do with each. Both print
// their record (as text, or as JSON) and end with its exit status.

#include "host/ZQ_Console.h"
#include "report/RecordJson.h"
#include "report/RecordText.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"

void CZQ_UEFI_CapsuleDlg::ListControllers(bool json) {
    run_.Survey();
    resultCode = run_.Result();
    record_.controllers = run_.Records();
    record_.result = resultCode;
    record_.exitStatus = MapExitStatus(resultCode);
    PrintRecord(json ? RenderRecordJson(record_) : RenderListText(record_));
}

void CZQ_UEFI_CapsuleDlg::CheckControllers(std::uint16_t alternativeProductId, bool json) {
    if (run_.Search(static_cast<std::uint16_t>(searchProductId), alternativeProductId)) {
        searchProductId = run_.SearchProductId();
        run_.Check(*payload, Options());
        record_.controllers = run_.Records();
    }
    resultCode = run_.Result();
    record_.result = resultCode;
    record_.exitStatus = MapExitStatus(resultCode);
    PrintRecord(json ? RenderRecordJson(record_) : RenderCheckText(record_));
}

void CZQ_UEFI_CapsuleDlg::PrintRecord(const std::string& text) {
    OpenConsole();
    host_.console.Write(text);
}
