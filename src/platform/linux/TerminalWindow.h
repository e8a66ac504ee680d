#pragma once
// The main dialog presented on a terminal: status lines on standard output, a
// progress bar redrawn in place on a terminal (plain lines otherwise), message
// boxes printed, and the Yes/No question asked on the terminal (No when
// standard input is not a terminal).

#include "linux/ArrivalWatch.h"
#include "ui/ModalLoop.h"
#include "ui/ZQ_Window.h"

#include <cstdio>

class TerminalWindow final : public ZQ_Window {
public:
    TerminalWindow(ModalLoop& loop, std::FILE* out, int inputFd);

    void InitializeFrame(std::string_view aboutItemText) override;
    void SetStatusText(std::string_view text) override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPos(int pos) override;
    BoxAnswer MessageBox(std::string_view text, std::string_view caption, BoxType type) override;
    std::optional<std::string> OpenFile(const OpenFileRequest& request) override;
    void HideForSilent() override { hidden_ = true; }
    void HideCloseButton() override { closeVisible_ = false; }
    void RequestClose() override { loop_.RequestClose(); }
    void PumpMessages() override {}
    std::uint32_t StartTimer(std::uint32_t id, std::uint32_t periodMs) override {
        return loop_.StartTimer(id, periodMs);
    }
    void StopTimer(std::uint32_t timerId) override { loop_.StopTimer(timerId); }

    // A parked dialog: waits for Enter (or the end of input) as the Close
    // button. With `watch`, a device arrival the dialog took ends the wait
    // too, with false.
    bool WaitForClose(const ArrivalWatch* watch = nullptr);

private:
    void EndProgressLine();
    // Until input can be read, or only input is left to wait for (true); false
    // when the watch told of an arrival the dialog took.
    bool WaitForInput(const ArrivalWatch& watch);
    std::optional<std::string> ReadLine();

    ModalLoop& loop_;
    std::FILE* out_;
    int inputFd_;
    bool outIsTerminal_;
    bool inIsTerminal_;
    bool hidden_ = false;
    bool closeVisible_ = true;
    int low_ = 0;
    int high_ = 100;
    int lastShown_ = -1;
    bool progressLineOpen_ = false;
};
