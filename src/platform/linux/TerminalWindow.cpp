/*
 * Presents the dialog as text: status lines and progress go to a stdio stream, and answers are
 * read one byte at a time from a file descriptor. Whether each of the two is a terminal is fixed
 * at construction. That choice decides between a bar redrawn in place and plain progress lines,
 * and between asking Yes/No and answering No at once. An open bar line is tracked, so any other
 * output first ends it with a newline. Timers and close requests are handed on to the modal loop.
 */
#include "linux/TerminalWindow.h"

#include "linux/io/RetryOnInterrupt.h"

#include <poll.h>
#include <unistd.h>

#include <string>

namespace {
// Cells in the in-place bar; the filled count is BarWidth * percent / 100, so 50% fills 20 of
// them.
constexpr int BarWidth = 40;
}

TerminalWindow::TerminalWindow(ModalLoop& loop, std::FILE* out, int inputFd)
    : loop_(loop),
      out_(out),
      inputFd_(inputFd),
      outIsTerminal_(isatty(fileno(out)) != 0),
      inIsTerminal_(isatty(inputFd) != 0) {}

// A terminal has no frame or menu to set up, so the text is ignored.
void TerminalWindow::InitializeFrame(std::string_view) {}

void TerminalWindow::EndProgressLine() {
    // A bar drawn with '\r' leaves the cursor on its own line; the newline makes the next output
    // start below it instead of overwriting it.
    if (!progressLineOpen_) return;
    std::fputc('\n', out_);
    progressLineOpen_ = false;
}

void TerminalWindow::SetStatusText(std::string_view text) {
    // Empty text prints nothing, not even a blank line.
    if (hidden_ || text.empty()) return;
    EndProgressLine();
    std::fprintf(out_, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(out_);
}

void TerminalWindow::SetProgressRange(int low, int high) {
    low_ = low;
    // A range with high not above low becomes one wide, so SetProgressPos never divides by zero;
    // for example (5, 5) gives high 6.
    high_ = high > low ? high : low + 1;
}

void TerminalWindow::SetProgressPos(int pos) {
    if (hidden_) return;
    // Percent of the range; for example a range of 0..200 at position 50 gives 25.
    const int percent = (100 * (pos - low_)) / (high_ - low_);
    if (percent <= 0) {
        // Back to the start: the bar ends with the download.
        EndProgressLine();
        // Resetting lastShown_ makes the next run's steps compare against a fresh start.
        lastShown_ = -1;
        return;
    }
    if (outIsTerminal_) {
        const int filled = (BarWidth * percent) / 100;
        std::fprintf(out_, "\r[%s%s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(BarWidth - filled), ' ').c_str(), percent);
        progressLineOpen_ = true;
    } else if (percent / 10 != lastShown_ / 10 || percent == 100) {
        // Keeps a repeated 100 from printing twice.
        if (percent != lastShown_) std::fprintf(out_, "Progress: %d%%\n", percent);
    }
    lastShown_ = percent;
    std::fflush(out_);
}

BoxAnswer TerminalWindow::MessageBox(std::string_view text, std::string_view caption, BoxType type) {
    EndProgressLine();
    std::fprintf(out_, "[%.*s]\n%.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    if (type == BoxType::Ok) {
        std::fflush(out_);
        return BoxAnswer::Ok;
    }
    // Without a terminal on input, the question is answered No and the answer is printed, so a run
    // without input never blocks.
    if (!inIsTerminal_) {
        std::fputs("Yes/No? No (standard input is not a terminal)\n", out_);
        std::fflush(out_);
        return BoxAnswer::No;
    }
    // Any other answer asks again; the end of input counts as No.
    for (;;) {
        std::fputs("Yes/No? ", out_);
        std::fflush(out_);
        const std::optional<std::string> line = ReadLine();
        if (!line) return BoxAnswer::No;
        if (*line == "y" || *line == "Y" || *line == "yes" || *line == "Yes") return BoxAnswer::Yes;
        if (*line == "n" || *line == "N" || *line == "no" || *line == "No") return BoxAnswer::No;
    }
}

std::optional<std::string> TerminalWindow::OpenFile(const OpenFileRequest& request) {
    // Without a terminal on input no prompt is shown; this is the same result as a cancel.
    if (!inIsTerminal_) return std::nullopt;
    EndProgressLine();
    std::fprintf(out_, "%s - %s (empty to cancel): ", request.title.c_str(), request.filterName.c_str());
    std::fflush(out_);
    std::optional<std::string> line = ReadLine();
    if (!line || line->empty()) return std::nullopt;
    return line;
}

bool TerminalWindow::WaitForClose(const ArrivalWatch* watch) {
    EndProgressLine();
    if (inIsTerminal_ && !hidden_ && closeVisible_) {
        std::fputs("Press Enter to close.\n", out_);
        std::fflush(out_);
    }
    // A watch with no descriptor is ignored, and the wait goes straight to reading the line.
    if (watch && watch->fd >= 0 && !WaitForInput(*watch)) return false;
    ReadLine();  // a line, or the end of input
    return true;
}

bool TerminalWindow::WaitForInput(const ArrivalWatch& watch) {
    for (;;) {
        pollfd fds[2] = {{inputFd_, POLLIN, 0}, {watch.fd, POLLIN, 0}};
        // A failing poll returns true, so the caller falls back to the blocking line read.
        if (RetryOnInterrupt([&] { return ::poll(fds, 2, -1); }) < 0) return true;
        // Input first: a close typed as the device came is a close.
        if (fds[0].revents != 0) return true;
        // A readable watch whose ready() declines the arrival keeps the wait going.
        if ((fds[1].revents & POLLIN) != 0 && watch.ready && watch.ready()) return false;
        // The watch failed for good: only the user's close is left, which
        // the read of the line waits for.
        if ((fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return true;
    }
}

std::optional<std::string> TerminalWindow::ReadLine() {
    std::string line;
    char c = 0;
    for (;;) {
        // Reads byte by byte, so nothing past the newline is taken from the descriptor.
        const ssize_t n = RetryOnInterrupt([&] { return read(inputFd_, &c, 1); });
        // At end of input or on an error, a partial line is still returned; only an empty one
        // becomes none.
        if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (c == '\n') return line;
        // Dropping '\r' makes "y\r\n" read as "y".
        if (c != '\r') line.push_back(c);
    }
}
