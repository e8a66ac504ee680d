#pragma once
// The application object: runs the main dialog modally, maps the dialog's
// result code to the exit status, and hands that status to the process.

#include "ui/CZQ_UEFI_CapsuleDlg.h"

#include <functional>
#include <string>

class CZQ_UEFI_CapsuleApp {
public:
    // Runs the dialog modally until it closes (the front end's modal loop).
    using RunModal = std::function<void(CZQ_UEFI_CapsuleDlg&)>;

    CZQ_UEFI_CapsuleApp(DialogHost host, RunModal runModal);

    // Runs the dialog with the command-line text; always false, so that no
    // message loop runs after the dialog.
    bool InitInstance(const std::string& commandLineText);
    // The same with the command line already parsed.
    bool InitInstance(const CommandLine& commandLine);
    // The process exit status.
    int ExitInstance() const { return exitStatus; }

    // The dialog's result code when it closed, for a front end that reports on it.
    ResultCode FinalResult() const { return finalResult_; }
    // What the run found and did, with its result and exit status.
    const RunRecord& Record() const { return record_; }

    int exitStatus = 0;

private:
    void Run(CZQ_UEFI_CapsuleDlg& dialog);

    DialogHost host_;
    RunModal runModal_;
    ResultCode finalResult_ = ResultCode::Success;
    RunRecord record_;
};
