// The terminal's wait of a parked dialog: Enter or the end of input is the
// Close button; with an arrival watch, an arrival the dialog takes ends the
// wait without a close, and one it does not take leaves it waiting.

#include "host/VirtualClock.h"
#include "linux/TerminalWindow.h"
#include "ui/ModalLoop.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class TerminalWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(input_), 0);
        ASSERT_EQ(pipe(devices_), 0);
        out_ = std::tmpfile();
        ASSERT_NE(out_, nullptr);
    }
    void TearDown() override {
        for (int fd : {input_[0], input_[1], devices_[0], devices_[1]})
            if (fd >= 0) close(fd);
        if (out_) std::fclose(out_);
    }
    void Type(const std::string& text) { ASSERT_EQ(write(input_[1], text.data(), text.size()), ssize_t(text.size())); }
    void EndInput() {
        close(input_[1]);
        input_[1] = -1;
    }
    // Devices announce themselves: 'y' is one the dialog takes, anything else one it does not.
    void Announce(const std::string& devices) {
        ASSERT_EQ(write(devices_[1], devices.data(), devices.size()), ssize_t(devices.size()));
    }
    ArrivalWatch Watch() {
        return ArrivalWatch{devices_[0], [this] {
                                char c = 0;
                                if (read(devices_[0], &c, 1) != 1) return false;
                                seen_.push_back(c);
                                return c == 'y';
                            }};
    }

    VirtualClock clock_;
    ModalLoop loop_{clock_};
    int input_[2] = {-1, -1};
    int devices_[2] = {-1, -1};
    std::FILE* out_ = nullptr;
    std::string seen_;
};

TEST_F(TerminalWaitTest, EnterOrTheEndOfInputCloses) {
    TerminalWindow window(loop_, out_, input_[0]);
    Type("\n");
    EXPECT_TRUE(window.WaitForClose());
    const ArrivalWatch watch = Watch();
    EndInput();
    EXPECT_TRUE(window.WaitForClose(&watch));
    EXPECT_EQ(seen_, "");
}

TEST_F(TerminalWaitTest, ArrivalTheDialogTakesEndsTheWaitWithoutAClose) {
    TerminalWindow window(loop_, out_, input_[0]);
    const ArrivalWatch watch = Watch();
    Announce("nny");
    EXPECT_FALSE(window.WaitForClose(&watch));
    EXPECT_EQ(seen_, "nny");
    // Parked again after the cycle: the user's Enter closes, what is typed is used up.
    Type("\n");
    EXPECT_TRUE(window.WaitForClose(&watch));
    EXPECT_EQ(seen_, "nny");
}

TEST_F(TerminalWaitTest, CloseTypedAsADeviceCameIsAClose) {
    TerminalWindow window(loop_, out_, input_[0]);
    const ArrivalWatch watch = Watch();
    Announce("y");
    Type("\n");
    EXPECT_TRUE(window.WaitForClose(&watch));
}

}  // namespace
