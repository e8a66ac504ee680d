// Where the terminal program looks for the desktop program it hands a
// windowed run to, and what it says when there is none.

#include "linux/DesktopHandOff.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(DesktopHandOff, LooksBesideTheProgramThenInThePackagesPrivateFolder) {
    struct Case {
        const char* program;
        std::vector<std::string> places;
    };
    const Case cases[] = {
        // A build tree.
        {"/home/u/zq/build/debug/src/platform/linux/zq_uefi_capsule",
         {"/home/u/zq/build/debug/src/platform/linux/zq_uefi_capsule-desktop",
          "/home/u/zq/build/debug/src/platform/lib/zq-uefi-capsule/zq_uefi_capsule-desktop"}},
        // The package.
        {"/usr/bin/zq_uefi_capsule",
         {"/usr/bin/zq_uefi_capsule-desktop", "/usr/lib/zq-uefi-capsule/zq_uefi_capsule-desktop"}},
        // A program file of another name (a copy) still looks for the desktop program's.
        {"/opt/zq/bin/loader",
         {"/opt/zq/bin/zq_uefi_capsule-desktop", "/opt/zq/lib/zq-uefi-capsule/zq_uefi_capsule-desktop"}},
        // The root folder: ".." of "/" is "/" itself.
        {"/zq_uefi_capsule", {"/zq_uefi_capsule-desktop", "/lib/zq-uefi-capsule/zq_uefi_capsule-desktop"}},
    };
    for (const Case& c : cases) EXPECT_EQ(DesktopProgramPlaces(c.program), c.places) << c.program;
}

TEST(DesktopHandOff, TheProgramFileFromItsNameWhereProcCantSay) {
    // Two folders on the search path hold a file of the name; only the second's is executable.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("zq_handoff_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "plain");
    std::filesystem::create_directories(root / "exec");
    std::ofstream(root / "plain" / "zq_uefi_capsule") << "x";
    std::ofstream(root / "exec" / "zq_uefi_capsule") << "x";
    ::chmod((root / "exec" / "zq_uefi_capsule").c_str(), 0755);
    const std::string cwd = std::filesystem::current_path().string();
    const std::string search = "/no/such/folder:" + (root / "plain").string() + ":" + (root / "exec").string();

    struct Case {
        const char* argv0;
        std::optional<std::string> searchPath;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {"/usr/bin/zq_uefi_capsule", search, "/usr/bin/zq_uefi_capsule"},
        // A name with a folder in it is taken as it is, from the working folder.
        {"./bin/../zq_uefi_capsule", search, cwd + "/zq_uefi_capsule"},
        {"zq_uefi_capsule", search, (root / "exec" / "zq_uefi_capsule").string()},
        {"zq_uefi_capsule", "/no/such/folder", std::nullopt},
        {"zq_uefi_capsule", std::nullopt, std::nullopt},
        {"", search, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgramFileFromName(c.argv0, c.searchPath ? c.searchPath->c_str() : nullptr), c.file)
            << c.argv0 << " on " << c.searchPath.value_or("(no PATH)");
    }
    std::filesystem::remove_all(root);
}

TEST(DesktopHandOff, WithoutADesktopProgramReturnsWhereItLooked) {
    // Nothing of that name beside this test program: the hand-off comes back
    // (rather than replacing the test) and names both places.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::vector<std::string> places = DesktopProgramPlaces(self.string());
    for (const std::string& place : places) ASSERT_FALSE(std::filesystem::exists(place)) << place;

    char name[] = "zq_uefi_capsule";
    char* argv[] = {name, nullptr};
    const std::string reason = HandOffToDesktop(argv);
    EXPECT_EQ(reason, "there is no " + places[0] + " nor " + places[1]);
}

}  // namespace
