// The key wait of a program started with its standard input redirected: one
// byte of that input, or its end; never a wait for a console nobody has.
#include "win32/WindowsConsole.h"
#include "win32/WindowsApi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

namespace {

// Standard input as the program finds it at start, for one test.
class RedirectedInput : public testing::Test {
protected:
    void SetUp() override {
        saved_ = GetStdHandle(STD_INPUT_HANDLE);
        ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
        // A second handle on the read end, to look at what is left in the pipe.
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), readEnd, GetCurrentProcess(), &peekEnd, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
    }
    void TearDown() override {
        SetStdHandle(STD_INPUT_HANDLE, saved_);
        for (HANDLE handle : {readEnd, writeEnd, peekEnd}) {
            if (handle) CloseHandle(handle);
        }
    }

    std::unique_ptr<WindowsConsole> StartedWith(HANDLE input) {
        SetStdHandle(STD_INPUT_HANDLE, input);
        auto console = std::make_unique<WindowsConsole>();
        SetStdHandle(STD_INPUT_HANDLE, saved_);
        return console;
    }
    void Send(const char* bytes) {
        DWORD written = 0;
        WriteFile(writeEnd, bytes, static_cast<DWORD>(std::strlen(bytes)), &written, nullptr);
    }
    DWORD Waiting() const {
        DWORD available = 0;
        PeekNamedPipe(peekEnd, nullptr, 0, nullptr, &available, nullptr);
        return available;
    }
    // Runs the key wait on a thread of its own; true when it returns within
    // the limit. A wait that never returns is left behind (the test program's
    // exit ends it), so the test fails by itself, not by ctest's timeout.
    static bool WaitReturns(std::shared_ptr<WindowsConsole> console) {
        auto returned = std::make_shared<std::promise<void>>();
        std::future<void> done = returned->get_future();
        std::thread([console, returned] {
            console->WaitForKey();
            returned->set_value();
        }).detach();
        return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
    static void Close(HANDLE& handle) {
        CloseHandle(handle);
        handle = nullptr;
    }

    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    HANDLE peekEnd = nullptr;

private:
    HANDLE saved_ = nullptr;
};

TEST_F(RedirectedInput, AKeyIsOneByteOfTheInput) {
    auto console = StartedWith(readEnd);
    Send("ab");
    ASSERT_TRUE(WaitReturns(std::move(console)));
    EXPECT_EQ(Waiting(), 1u);
}

TEST_F(RedirectedInput, TheWaitKeepsWorkingAfterTheStartHandleIsClosed) {
    // Rebinding the runtime's input to the console closes the start handle.
    auto console = StartedWith(readEnd);
    Close(readEnd);
    Send("xy");
    ASSERT_TRUE(WaitReturns(std::move(console)));
    EXPECT_EQ(Waiting(), 1u);
}

TEST_F(RedirectedInput, TheEndOfTheInputEndsTheWait) {
    auto console = StartedWith(readEnd);
    Close(writeEnd);
    EXPECT_TRUE(WaitReturns(std::move(console))) << "the wait outlived its input";
}

TEST_F(RedirectedInput, TheNullDeviceEndsTheWaitAtOnce) {
    HANDLE null =
        CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(null, INVALID_HANDLE_VALUE);
    auto console = StartedWith(null);
    CloseHandle(null);
    EXPECT_TRUE(WaitReturns(std::move(console))) << "the wait on the null device did not return";
}

}  // namespace
