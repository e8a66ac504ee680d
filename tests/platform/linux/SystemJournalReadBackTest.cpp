// The program's entries as the system journal keeps them: a simulated update
// run with ZQ_SIM_JOURNAL=1, read back with journalctl. Needs a running
// systemd-journald whose journal this user may read; skips otherwise.

#include "e2e/SimRun.h"
#include "linux/SystemJournal.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

// The test process's own environment, copied entry by entry into each child's.
extern char** environ;

namespace {

// Checked before anything runs; if it is not a socket, no journald is listening and the test
// skips.
constexpr const char* JournalSocket = "/run/systemd/journal/socket";

// One simulated HID controller for the program to find and update from payload.bin; its product
// 0x053F and version 0x0105 are what the entry read back must show before the update.
const char* const Scenario = R"({
  "resource": "payload.bin",
  "driver": true,
  "controllers": [
    { "name": "journal", "route": "hid", "productId": "0x053F", "firmwareVersion": "0x0105", "pageSize": 1024,
      "block1": "0102030405060708090a0b0c0d0e0f101112131415161718191a", "block5": "a1b2c3d4",
      "reenumerateMs": 1500 }
  ]
})";

// Owns a randomly named temporary folder for the run's files; the destructor ignores any error in
// removing it.
struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zq_sysjournal_" + std::to_string(std::random_device{}()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Splits PATH on colons, using /usr/bin:/bin when PATH is unset, and reports whether any non-empty
// entry holds an executable of that name; empty entries are skipped.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        // npos means the last entry has just been checked; otherwise the search goes on after the
        // colon, so a trailing colon leaves an empty rest and ends the loop.
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return false;
}

// Runs the program silently on the scenario in `folder`; its process id and exit status.
std::pair<pid_t, int> RunProgram(const std::filesystem::path& folder, bool journal) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // Drops every inherited setting that the run reads, and the display variables, so only the
        // values pushed below apply and the run sees no display.
        if (name == "ZQ_SIM_JOURNAL" || name == "ZQ_SIMULATE" || name == "ZQ_SIM_STATE" || name == "ZQ_SIM_REPORT" ||
            name == "ZQ_STATE_DIR" || name == "DISPLAY" || name == "WAYLAND_DISPLAY") {
            continue;
        }
        environment.push_back(text);
    }
    environment.push_back("ZQ_SIMULATE=" + (folder / "scenario.json").string());
    environment.push_back("ZQ_STATE_DIR=" + (folder / "state").string());
    if (journal) environment.push_back("ZQ_SIM_JOURNAL=1");
    std::vector<char*> envp;
    // envp points into environment's strings, so environment must stay alive and unchanged until
    // the spawn.
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);

    std::string program = ZQ_PROGRAM_PATH;
    std::string silent = "/s";
    char* argv[] = {program.data(), silent.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so any read of input sees end of file at once; the next two
    // actions run in order, so standard error ends up on the same per-run output file.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string output = (folder / (journal ? "journal.out" : "quiet.out")).string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number instead of setting errno; a failure gives {-1, -1},
    // which the caller's checks reject.
    if (spawned != 0) return {-1, -1};
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1 as its status, which fails the caller's check for 0.
    return {pid, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// journalctl's JSON lines for the matches, one object per entry.
std::vector<nlohmann::json> ReadJournal(const std::string& matches) {
    std::vector<nlohmann::json> entries;
    // -q and the redirect keep notices and errors out of the text, so only JSON lines are read;
    // with exceptions off, a line that does not parse becomes a discarded value instead of
    // throwing.
    FILE* pipe = ::popen(("journalctl -o json --no-pager -q " + matches + " 2>/dev/null").c_str(), "r");
    if (!pipe) return entries;
    std::string text;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    ::pclose(pipe);
    // Splits on newlines; a last line without one is still taken, and empty lines are skipped.
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty()) entries.push_back(nlohmann::json::parse(line, nullptr, false));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return entries;
}

std::string Field(const nlohmann::json& entry, const char* name) {
    const auto found = entry.find(name);
    // A missing or non-string field reads as "(missing)", so a failed assertion shows a readable
    // value, and a field can be checked to be absent.
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string("(missing)");
}

TEST(SystemJournalReadBack, SimulatedUpdateRunAsJournalctlShowsIt) {
    struct stat status {};
    if (::stat(JournalSocket, &status) != 0 || !S_ISSOCK(status.st_mode)) {
        GTEST_SKIP() << "no systemd-journald runs here (" << JournalSocket
                     << " is missing, as in a container), so nothing can be read back; the virtual machine's "
                        "guest (vm/guest/init.sh) starts no journald either";
    }
    if (!OnPath("journalctl")) GTEST_SKIP() << "journalctl is not installed";

    Folder folder;
    const std::vector<std::uint8_t> payload = MakePayloadFile(TestPayload{.pages = 6});
    std::ofstream(folder.path / "payload.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
    std::ofstream(folder.path / "scenario.json") << Scenario;

    // Without ZQ_SIM_JOURNAL first, then with it: once the second run's
    // entries are there, the first run's would be too.
    const auto [quietPid, quietStatus] = RunProgram(folder.path, false);
    const auto [pid, exitStatus] = RunProgram(folder.path, true);
    ASSERT_GT(quietPid, 0);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(quietStatus, 0);
    ASSERT_EQ(exitStatus, 0);

    // Matches only the journal-enabled run's process id and the program's identifier, so entries
    // from other runs are not counted.
    const std::string ofRun = " _PID=" + std::to_string(pid) + " SYSLOG_IDENTIFIER=zq_uefi_capsule";
    std::vector<nlohmann::json> runs;
    // Entries can reach journalctl after the program has exited, so it retries up to 50 times, 100
    // ms apart, about five seconds in all.
    for (int tries = 0; tries < 50 && runs.empty(); ++tries) {
        runs = ReadJournal("MESSAGE_ID=" + std::string(RunMessageId) + ofRun);
        if (runs.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // An empty result can also mean the user cannot read the system journal; if not even one entry
    // is visible, that is the cause and the test skips instead of failing.
    if (runs.empty() && ReadJournal("-n 1").empty()) {
        GTEST_SKIP() << "journalctl shows this user no entry at all: the system journal is not readable here";
    }
    ASSERT_EQ(runs.size(), 1u) << "the run's entry did not reach the journal";
    const std::vector<nlohmann::json> controllers =
        ReadJournal("MESSAGE_ID=" + std::string(ControllerUpdateMessageId) + ofRun);
    ASSERT_EQ(controllers.size(), 1u);

    const nlohmann::json& controller = controllers[0];
    EXPECT_EQ(Field(controller, "PRIORITY"), "6");
    EXPECT_EQ(Field(controller, "ZQ_ROUTE"), "hid");
    EXPECT_EQ(Field(controller, "ZQ_PRODUCT"), "0x053F");
    EXPECT_EQ(Field(controller, "ZQ_VERSION_BEFORE"), "0x0105");
    EXPECT_EQ(Field(controller, "ZQ_PRODUCT_AFTER"), "0x053F");
    EXPECT_EQ(Field(controller, "ZQ_VERSION_AFTER"), "0x0106");
    EXPECT_EQ(Field(controller, "ZQ_METHOD"), "bootloader");
    EXPECT_EQ(Field(controller, "ZQ_SETTINGS_RESTORED"), "yes");
    EXPECT_EQ(Field(controller, "ZQ_RESULT_CODE"), "0x00000000");
    EXPECT_EQ(Field(controller, "ZQ_EXIT_STATUS"), "0");
    EXPECT_NE(Field(controller, "MESSAGE").find("updated from 0x0105 to 0x0106 through the bootloader"),
              std::string::npos)
        << Field(controller, "MESSAGE");
    // No source-location field is expected on these entries.
    EXPECT_EQ(Field(controller, "CODE_FILE"), "(missing)");

    const nlohmann::json& run = runs[0];
    EXPECT_EQ(Field(run, "PRIORITY"), "6");
    EXPECT_EQ(Field(run, "ZQ_PAYLOAD_VERSION"), "0x0106");
    EXPECT_EQ(Field(run, "ZQ_CONTROLLERS"), "1");
    EXPECT_EQ(Field(run, "ZQ_EXIT_STATUS"), "0");
    EXPECT_EQ(Field(run, "ZQ_RESULT_CODE"), "0x00000000");

    // The simulated run without ZQ_SIM_JOURNAL=1 sent nothing.
    EXPECT_TRUE(ReadJournal("_PID=" + std::to_string(quietPid) + " SYSLOG_IDENTIFIER=zq_uefi_capsule").empty());
}

}  // namespace
