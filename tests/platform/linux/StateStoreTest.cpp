/*
 * Exercises FileStateStore in a fresh temporary folder, and the functions that choose the state
 * folder from an environment. The store must make its folder on the first Write and replace the
 * file without leaving "journal.new" behind. A missing file must read as Absent and be no error to
 * Remove, and SetAside must move a damaged file to "journal.damaged". Folder choice is tested
 * through a lookup over a map instead of the real environment, for both the Linux and the Windows
 * rule.
 */
#include "common/FileStateStore.h"
#include "common/StateFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

struct FileStateStoreTest : ::testing::Test {
    // A random folder with an extra "nested" level, so the first Write has two folders to make;
    // TearDown removes the random parent and everything under it.
    fs::path folder = fs::temp_directory_path() / ("zq_state_" + std::to_string(std::random_device{}())) / "nested";
    void TearDown() override { fs::remove_all(folder.parent_path()); }
};

TEST_F(FileStateStoreTest, WritesReplacesReadsAndRemoves) {
    FileStateStore store(folder, "journal");
    EXPECT_EQ(store.Read().status, StateRead::Status::Absent);

    std::string error;
    ASSERT_TRUE(store.Write("first", error)) << error;  // makes the folder
    ASSERT_TRUE(store.Write("second", error)) << error;
    const StateRead read = store.Read();
    EXPECT_EQ(read.status, StateRead::Status::Ok);
    EXPECT_EQ(read.text, "second");
    EXPECT_FALSE(fs::exists(folder / "journal.new")) << "no temporary file is left behind";

    ASSERT_TRUE(store.Remove(error)) << error;
    EXPECT_EQ(store.Read().status, StateRead::Status::Absent);
    EXPECT_TRUE(store.Remove(error)) << "removing what is not there is not an error";
}

TEST_F(FileStateStoreTest, SetsADamagedFileAside) {
    FileStateStore store(folder, "journal");
    std::string error;
    ASSERT_TRUE(store.Write("garbage", error));
    std::string movedTo;
    ASSERT_TRUE(store.SetAside(movedTo, error)) << error;
    // SetAside reports the new path through movedTo, and the file keeps its bytes there.
    EXPECT_EQ(movedTo, (folder / "journal.damaged").string());
    EXPECT_EQ(store.Read().status, StateRead::Status::Absent);
    std::ifstream kept(movedTo);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "garbage");
}

TEST_F(FileStateStoreTest, ReportsWhatCannotBeDone) {
    // Not a regular file: a folder where the journal should be.
    fs::create_directories(folder / "journal");
    FileStateStore store(folder, "journal");
    // A name that exists but is a folder reads as Failed, not Absent, so a journal that cannot be
    // read is told apart from a missing one.
    EXPECT_EQ(store.Read().status, StateRead::Status::Failed);

    // A folder that cannot be made (its parent is a file).
    std::ofstream(folder / "plain") << "x";
    // Making folder/plain/below must fail because folder/plain is a regular file; Write then
    // returns false and fills in error.
    FileStateStore blocked(folder / "plain" / "below", "journal");
    std::string error;
    EXPECT_FALSE(blocked.Write("text", error));
    EXPECT_FALSE(error.empty());
}

TEST(StateFolder, FollowsTheEnvironment) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Env env;
        bool root;
        std::string linuxFolder;
        std::string windowsFolder;
    };
    // Per the cases, ZQ_STATE_DIR wins on both platforms, root goes to /var/lib whatever HOME
    // says, a relative XDG_STATE_HOME falls back to HOME's .local/state, and with nothing set both
    // results are empty.
    const Case cases[] = {
        {"override wins",
         {{"ZQ_STATE_DIR", "/tmp/s"}, {"HOME", "/home/u"}, {"LOCALAPPDATA", "C:/L"}},
         true,
         "/tmp/s",
         "/tmp/s"},
        {"root", {{"HOME", "/root"}}, true, "/var/lib/zq-uefi-capsule", ""},
        {"XDG state", {{"XDG_STATE_HOME", "/x"}, {"HOME", "/home/u"}}, false, "/x/zq-uefi-capsule", ""},
        {"relative XDG is ignored",
         {{"XDG_STATE_HOME", "x"}, {"HOME", "/home/u"}},
         false,
         "/home/u/.local/state/zq-uefi-capsule",
         ""},
        {"nothing", {}, false, "", ""},
        {"windows local data", {{"LOCALAPPDATA", "C:/L"}}, false, "", "C:/L/ZQ_UEFI_Capsule"},
    };
    for (const Case& c : cases) {
        // Stands in for getenv: a name missing from the case's map gives null, which the folder
        // functions treat as unset.
        const EnvironmentValue lookup = [&](const char* name) -> const char* {
            const auto found = c.env.find(name);
            return found == c.env.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(LinuxStateFolder(lookup, c.root).generic_string(), c.linuxFolder) << c.name;
        EXPECT_EQ(WindowsStateFolder(lookup).generic_string(), c.windowsFolder) << c.name;
    }
}

}  // namespace
