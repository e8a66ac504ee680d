/*
 * Wraps a real window and appends each shown status, box, dialog result, progress change and cycle
 * start to the event log while passing it on. When scripted answers are present, Yes/No boxes and
 * the open-file dialog are answered from them instead of the inner window.
 */
#include "sim/RecordingWindow.h"

#include <utility>

namespace sim {

RecordingWindow::RecordingWindow(ZQ_Window& inner, EventLog& log, std::optional<ScriptedAnswers> answers)
    : inner_(inner), log_(log), answers_(std::move(answers)) {}

void RecordingWindow::SetStatusText(std::string_view text) {
    log_.push_back(StatusEvent{std::string(text)});
    inner_.SetStatusText(text);
}

void RecordingWindow::SetProgressPos(int pos) {
    // Only changes are worth a line in the report.
    if (pos != lastProgress_) log_.push_back(ProgressEvent{pos});
    lastProgress_ = pos;
    inner_.SetProgressPos(pos);
}

BoxAnswer RecordingWindow::MessageBox(std::string_view text, std::string_view caption, BoxType type) {
    BoxAnswer answer = BoxAnswer::Ok;
    // When scripted, Ok boxes are never shown and are logged with answer ok.
    if (!answers_) {
        answer = inner_.MessageBox(text, caption, type);
    } else if (type == BoxType::YesNo) {
        // Answers are used in order; past the end of the list every question gets No, so with
        // confirm {yes} the second question is answered No.
        const bool yes = nextConfirm_ < answers_->confirm.size() && answers_->confirm[nextConfirm_];
        ++nextConfirm_;
        answer = yes ? BoxAnswer::Yes : BoxAnswer::No;
    }
    const char* answerName = answer == BoxAnswer::Ok ? "ok" : answer == BoxAnswer::Yes ? "yes" : "no";
    log_.push_back(BoxEvent{std::string(caption), std::string(text), type == BoxType::Ok ? "ok" : "yesno", answerName});
    return answer;
}

std::optional<std::string> RecordingWindow::OpenFile(const OpenFileRequest& request) {
    std::optional<std::string> chosen = answers_ ? answers_->openFile : inner_.OpenFile(request);
    log_.push_back(OpenFileEvent{chosen});
    return chosen;
}

void RecordingWindow::RequestClose() { inner_.RequestClose(); }

void RecordingWindow::PumpMessages() {
    inner_.PumpMessages();
    if (pumped_) pumped_();
}

void RecordingWindow::CycleStarted(std::uint32_t cycle) {
    log_.push_back(CycleEvent{cycle});
    inner_.CycleStarted(cycle);
}

}  // namespace sim
