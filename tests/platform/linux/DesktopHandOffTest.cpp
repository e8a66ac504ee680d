// Where the terminal program looks for the desktop program it hands a
// windowed run to, and what it says when there is none.

#include "linux/DesktopHandOff.h"

#include <gtest/gtest.h>

#include <filesystem>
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
