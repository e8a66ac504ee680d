// The settings journal's file store on Windows's own file calls: the flush to
// disk, the rename over a file that is there (MoveFileEx), folder names that
// are not ASCII, and what happens when another program holds the journal open
// without letting it be replaced.
#include "common/FileStateStore.h"
#include "common/StateFolder.h"
#include "win32/ProcessEnvironment.h"
#include "win32/WindowsApi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The real program's environment, less the folder override a test run may set.
const char* UsersEnvironment(const char* name) {
    return std::string_view(name) == "ZQ_STATE_DIR" ? nullptr : Utf8EnvironmentValue(name);
}

class WindowsFileStateStore : public testing::Test {
protected:
    void SetUp() override {
        static const unsigned run = std::random_device{}();
        static std::atomic<int> counter{0};
        top_ = fs::temp_directory_path() / ("zq_win_state_" + std::to_string(run) + "_" + std::to_string(counter++));
        folder = top_ / "nested";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(top_, ignored);
    }

    static std::string Content(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A handle on `file` as another program would hold it: sharing reading
    // and writing, but not deleting or renaming.
    static HANDLE HoldOpen(const fs::path& file, DWORD share) {
        return CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    fs::path folder;

private:
    fs::path top_;
};

TEST_F(WindowsFileStateStore, WritesReplacesTheFileThatIsThereAndReadsItBack) {
    FileStateStore store(folder, StateJournalFileName);
    EXPECT_EQ(store.Read().status, StateRead::Status::Absent);
    EXPECT_EQ(fs::path(store.Where()), folder / StateJournalFileName);

    std::string error;
    ASSERT_TRUE(store.Write("zq-settings-journal 1\r\nfirst\n", error)) << error;  // makes the folder
    ASSERT_TRUE(store.Write("zq-settings-journal 1\nsecond\n", error)) << error;   // over the first file
    const StateRead read = store.Read();
    EXPECT_EQ(read.status, StateRead::Status::Ok) << read.error;
    // Byte for byte: no text-mode translation of line ends on the way.
    EXPECT_EQ(read.text, "zq-settings-journal 1\nsecond\n");
    EXPECT_EQ(Content(folder / StateJournalFileName), "zq-settings-journal 1\nsecond\n");
    EXPECT_FALSE(fs::exists(folder / "settings-journal.new")) << "no temporary file is left behind";

    ASSERT_TRUE(store.Remove(error)) << error;
    EXPECT_EQ(store.Read().status, StateRead::Status::Absent);
    EXPECT_TRUE(store.Remove(error)) << "removing what is not there is not an error";
}

TEST_F(WindowsFileStateStore, SetsADamagedFileAsideOverAnEarlierOne) {
    FileStateStore store(folder, StateJournalFileName);
    std::string error;
    std::string movedTo;
    ASSERT_TRUE(store.Write("older garbage", error)) << error;
    ASSERT_TRUE(store.SetAside(movedTo, error)) << error;
    ASSERT_TRUE(store.Write("newer garbage", error)) << error;
    ASSERT_TRUE(store.SetAside(movedTo, error)) << error;

    EXPECT_EQ(fs::path(movedTo), folder / "settings-journal.damaged");
    EXPECT_EQ(Content(movedTo), "newer garbage");
    EXPECT_EQ(store.Read().status, StateRead::Status::Absent);
    // With nothing left to set aside, it says so.
    EXPECT_FALSE(store.SetAside(movedTo, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(WindowsFileStateStore, AJournalHeldOpenByAnotherProgramKeepsItsTextAndTheWriteSaysWhy) {
    FileStateStore store(folder, StateJournalFileName);
    std::string error;
    ASSERT_TRUE(store.Write("kept", error)) << error;

    const HANDLE held = HoldOpen(folder / StateJournalFileName, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const bool written = store.Write("lost", error);
    CloseHandle(held);

    EXPECT_FALSE(written);
    EXPECT_NE(error.find("cannot rename"), std::string::npos) << error;
    EXPECT_EQ(Content(folder / StateJournalFileName), "kept");
    EXPECT_FALSE(fs::exists(folder / "settings-journal.new")) << "the temporary file is cleaned up";
    // Once the other program lets go, writing works again.
    ASSERT_TRUE(store.Write("now", error)) << error;
    EXPECT_EQ(store.Read().text, "now");
}

TEST_F(WindowsFileStateStore, ReportsWhatCannotBeDone) {
    std::string error;
    {
        // A folder where the journal should be.
        fs::create_directories(folder / StateJournalFileName);
        FileStateStore store(folder, StateJournalFileName);
        EXPECT_EQ(store.Read().status, StateRead::Status::Failed);
        EXPECT_FALSE(store.Write("text", error));
        EXPECT_FALSE(error.empty());
    }
    {
        // A folder that cannot be made: its parent is a file.
        std::ofstream(folder / "plain") << "x";
        FileStateStore blocked(folder / "plain" / "below", StateJournalFileName);
        error.clear();
        EXPECT_FALSE(blocked.Write("text", error));
        EXPECT_FALSE(error.empty());
    }
}

// A user's profile folder can hold letters outside the system's code page
// (and outside ASCII): the journal must land in that very folder.
TEST_F(WindowsFileStateStore, WorksInAFolderWhoseNameIsNotAscii) {
    const fs::path named = folder / fs::path(L"J\u00f6rg \u0416\u03a9");
    FileStateStore store(named, StateJournalFileName);
    std::string error;
    ASSERT_TRUE(store.Write("one", error)) << error;
    ASSERT_TRUE(store.Write("two", error)) << error;
    EXPECT_EQ(store.Read().text, "two");
    EXPECT_EQ(Content(named / StateJournalFileName), "two");
    std::string movedTo;
    ASSERT_TRUE(store.SetAside(movedTo, error)) << error;
    EXPECT_EQ(Content(named / "settings-journal.damaged"), "two");
}

// The real program's journal: a file in %LOCALAPPDATA%, which Windows sets for
// every user, and not one kept for the run only.
TEST(WindowsStateFolderOfTheRealRun, IsAFileInTheUsersLocalApplicationData) {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    ASSERT_NE(local, nullptr);
    const std::unique_ptr<ZQ_StateStore> store = OpenStateStore(WindowsStateFolder(UsersEnvironment));
    EXPECT_EQ(fs::path(store->Where()), fs::path(local) / "ZQ_UEFI_Capsule" / StateJournalFileName);
}

// %LOCALAPPDATA% of a user whose name is outside the system's code page (and
// outside Latin-1): the journal lands in that very folder.
TEST_F(WindowsFileStateStore, TheRealRunsJournalLandsInAProfileWhoseNameIsNotInTheCodePage) {
    const fs::path local = folder / fs::path(L"\u0141ukasz \u0416\u043e\u0440\u0430") / "AppData" / "Local";
    fs::create_directories(local);
    const wchar_t* saved = _wgetenv(L"LOCALAPPDATA");
    const std::wstring before = saved ? saved : L"";
    ASSERT_EQ(_wputenv_s(L"LOCALAPPDATA", local.c_str()), 0);
    const std::unique_ptr<ZQ_StateStore> store = OpenStateStore(WindowsStateFolder(UsersEnvironment));
    _wputenv_s(L"LOCALAPPDATA", before.c_str());

    std::string error;
    EXPECT_TRUE(store->Write("kept", error)) << error;
    EXPECT_EQ(Content(local / "ZQ_UEFI_Capsule" / StateJournalFileName), "kept");
}

}  // namespace
