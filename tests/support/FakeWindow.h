#pragma once
// A window that records every call made to it, in order, and answers from
// settable values: message boxes from a queue, the open-file dialog from one answer.

#include "ui/ZQ_Window.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class FakeWindow : public ZQ_Window {
public:
    struct Box {
        std::string text;
        std::string caption;
        BoxType type = BoxType::Ok;
    };
    struct Timer {
        std::uint32_t id = 0;
        std::uint32_t periodMs = 0;
    };

    // Every call, as "Name" or "Name:argument", in the order made.
    std::vector<std::string> calls;

    std::vector<std::string> frameAboutItems;
    std::vector<std::string> statusTexts;
    std::vector<std::pair<int, int>> progressRanges;
    std::vector<int> progressPositions;
    std::vector<Box> boxes;
    std::vector<OpenFileRequest> openFileRequests;
    std::vector<Timer> timersStarted;
    std::vector<std::uint32_t> timersStopped;
    int hideForSilentCount = 0;
    int hideCloseButtonCount = 0;
    int closeRequests = 0;
    int pumpCount = 0;

    // Answers of the next message boxes; when empty, Ok boxes answer Ok and
    // Yes/No boxes answer `defaultYesNo`.
    std::deque<BoxAnswer> boxAnswers;
    BoxAnswer defaultYesNo = BoxAnswer::Yes;
    // What the open-file dialog returns (nullopt: cancelled).
    std::optional<std::string> openFileAnswer;
    // StartTimer returns this (0 = failure).
    std::uint32_t timerAnswer = 1;
    // Runs on every PumpMessages, so a test can act "while the window is pumped".
    std::function<void()> onPump;

    void InitializeFrame(std::string_view aboutItemText) override {
        Record("InitializeFrame", aboutItemText);
        frameAboutItems.emplace_back(aboutItemText);
    }
    void SetStatusText(std::string_view text) override {
        Record("SetStatusText", text);
        statusTexts.emplace_back(text);
    }
    void SetProgressRange(int low, int high) override {
        Record("SetProgressRange", std::to_string(low) + "," + std::to_string(high));
        progressRanges.emplace_back(low, high);
    }
    void SetProgressPos(int pos) override {
        Record("SetProgressPos", std::to_string(pos));
        progressPositions.push_back(pos);
    }
    BoxAnswer MessageBox(std::string_view text, std::string_view caption, BoxType type) override {
        Record("MessageBox", std::string(caption) + "|" + std::string(text));
        boxes.push_back({std::string(text), std::string(caption), type});
        if (!boxAnswers.empty()) {
            const BoxAnswer answer = boxAnswers.front();
            boxAnswers.pop_front();
            return answer;
        }
        return type == BoxType::YesNo ? defaultYesNo : BoxAnswer::Ok;
    }
    std::optional<std::string> OpenFile(const OpenFileRequest& request) override {
        Record("OpenFile", request.title);
        openFileRequests.push_back(request);
        return openFileAnswer;
    }
    void HideForSilent() override {
        Record("HideForSilent");
        ++hideForSilentCount;
    }
    void HideCloseButton() override {
        Record("HideCloseButton");
        ++hideCloseButtonCount;
    }
    void RequestClose() override {
        Record("RequestClose");
        ++closeRequests;
    }
    void PumpMessages() override {
        Record("PumpMessages");
        ++pumpCount;
        if (onPump) onPump();
    }
    std::uint32_t StartTimer(std::uint32_t id, std::uint32_t periodMs) override {
        Record("StartTimer", std::to_string(id) + "," + std::to_string(periodMs));
        timersStarted.push_back({id, periodMs});
        return timerAnswer;
    }
    void StopTimer(std::uint32_t timerId) override {
        Record("StopTimer", std::to_string(timerId));
        timersStopped.push_back(timerId);
    }

private:
    void Record(std::string_view name, std::string_view argument = {}) {
        std::string entry(name);
        if (!argument.empty()) {
            entry += ':';
            entry += argument;
        }
        calls.push_back(std::move(entry));
    }
};

// The payload loader's file chooser, answered by a window's open-file dialog.
inline FileChooser ChooserOf(ZQ_Window& window) {
    return [&window](const OpenFileRequest& request) { return window.OpenFile(request); };
}
