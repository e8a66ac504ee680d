#pragma once
// Acting on a modal window (a message box, the open-file dialog) that a call
// under test opens and waits on: the action runs from the event loop of that
// window once it is the active modal one.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class OnNextModal {
public:
    // `action` runs on the next window to become the active modal one (of
    // those `match` accepts, when given). The watch ends with this object, so
    // that an action whose window never came cannot act in a later test.
    explicit OnNextModal(std::function<void(QWidget&)> action, std::function<bool(QWidget&)> match = {})
        : state_(std::make_shared<State>(State{std::move(action), std::move(match), false, true})) {
        Watch(state_);
    }
    ~OnNextModal() { state_->alive = false; }
    OnNextModal(const OnNextModal&) = delete;
    OnNextModal& operator=(const OnNextModal&) = delete;

    bool Acted() const { return state_->acted; }

private:
    struct State {
        std::function<void(QWidget&)> action;
        std::function<bool(QWidget&)> match;
        bool acted = false;
        bool alive = true;
    };
    static void Watch(std::shared_ptr<State> state) {
        QTimer::singleShot(0, [state] {
            if (!state->alive || state->acted) return;
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && (!state->match || state->match(*modal))) {
                state->acted = true;
                state->action(*modal);
            } else {
                Watch(state);
            }
        });
    }
    std::shared_ptr<State> state_;
};
