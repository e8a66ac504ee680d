/*
 * Builds the main dialog from either form of the command line and runs it through the injected
 * modal loop. It then keeps the dialog's result code, the mapped exit status, and the dialog's run
 * record with both written into it.
 */
#include "app/CZQ_UEFI_CapsuleApp.h"

#include <utility>

CZQ_UEFI_CapsuleApp::CZQ_UEFI_CapsuleApp(DialogHost host, RunModal runModal)
    : host_(std::move(host)), runModal_(std::move(runModal)) {}

bool CZQ_UEFI_CapsuleApp::InitInstance(const std::string& commandLineText) {
    CZQ_UEFI_CapsuleDlg dialog(commandLineText, host_);
    Run(dialog);
    return false;
}

bool CZQ_UEFI_CapsuleApp::InitInstance(const CommandLine& commandLine) {
    CZQ_UEFI_CapsuleDlg dialog(commandLine, host_);
    Run(dialog);
    return false;
}

void CZQ_UEFI_CapsuleApp::Run(CZQ_UEFI_CapsuleDlg& dialog) {
    runModal_(dialog);
    finalResult_ = dialog.resultCode;
    exitStatus = MapExitStatus(dialog.resultCode);
    // The record is copied first, so the two fields set below override whatever the dialog stored
    // there.
    record_ = dialog.Record();
    record_.result = finalResult_;
    record_.exitStatus = exitStatus;
}
