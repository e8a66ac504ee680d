/*
 * Tests for the hidraw enumeration helpers. ParseHidId turns a "bus:vendor:product" hex text into
 * a HidIdentity or refuses it. DevnodeLess orders device paths with their trailing numbers
 * compared as numbers. HidrawWalk hands out its paths by index until End. The last test opens the
 * real walk through OpenHidrawWalk and checks only what must hold on any machine: every member is
 * a /dev/hidraw path, and the paths come in DevnodeLess order.
 */
#include "linux/io/HidrawEnumerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// Pairs a property text with the identity it must parse to, or with nullopt where the parse has to
// refuse it.
struct HidIdCase {
    std::string text;
    std::optional<HidIdentity> identity;
};

TEST(HidIdProperty, ParsesBusVendorProduct) {
    // Accepted form is three colon-separated hex fields with letters in either case, e.g.
    // "0003:00002e5a:00000502" gives bus 0x0003, vendor 0x2E5A, product 0x0502; refused are a
    // missing or empty field, a trailing colon, a non-hex digit, a value above 0xFFFF, more than
    // eight digits, a sign and a leading space.
    const HidIdCase cases[] = {
        {"0003:00002E5A:0000053F", HidIdentity{0x0003, 0x2E5A, 0x053F}},
        {"0003:00002e5a:00000502", HidIdentity{0x0003, 0x2E5A, 0x0502}},
        {"0005:0000046D:0000B01A", HidIdentity{0x0005, 0x046D, 0xB01A}},
        {"0018:000004F3:00000001", HidIdentity{0x0018, 0x04F3, 0x0001}},
        {"", std::nullopt},
        {"0003:00002E5A", std::nullopt},
        {"0003::0000053F", std::nullopt},
        {"0003:00002E5A:0000053F:", std::nullopt},
        {"0003:00002E5A:0000053G", std::nullopt},
        {"0003:00012E5A:0000053F", std::nullopt},   // more than 16 bits
        {"0003:000002E5A:0000053F", std::nullopt},  // more than 8 digits
        {"0003:-0002E5A:0000053F", std::nullopt},
        {" 0003:00002E5A:0000053F", std::nullopt},
    };
    for (const HidIdCase& c : cases) {
        // Streaming the text makes a failure name the case that broke.
        EXPECT_EQ(ParseHidId(c.text), c.identity) << '"' << c.text << '"';
    }
}

TEST(HidrawNodeOrder, NumbersCompareAsNumbers) {
    std::vector<std::string> nodes = {"/dev/hidraw10", "/dev/hidraw2",  "/dev/hidraw1",
                                      "/dev/hidraw0",  "/dev/hidraw11", "/dev/hidraw9"};
    // Plain string order would put hidraw10 before hidraw2, since '1' < '2'; the expected order
    // has 9 before 10.
    std::sort(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) { return DevnodeLess(a, b); });
    EXPECT_EQ(nodes, (std::vector<std::string>{"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2", "/dev/hidraw9",
                                               "/dev/hidraw10", "/dev/hidraw11"}));
}

// std::sort needs a strict weak order, so DevnodeLess must be irreflexive and asymmetric, and here
// must also order any two distinct names, including "/dev/hidraw2" against "/dev/hidraw02", a name
// with no number, one with a letter, and the empty string.
TEST(HidrawNodeOrder, StrictOrdering) {
    const std::string names[] = {"/dev/hidraw2", "/dev/hidraw02", "/dev/hidraw10", "/dev/hidraw", "/dev/hidrawa", ""};
    for (const std::string& a : names) {
        EXPECT_FALSE(DevnodeLess(a, a)) << a;
        for (const std::string& b : names) {
            EXPECT_FALSE(DevnodeLess(a, b) && DevnodeLess(b, a)) << a << " / " << b;
            if (a != b) {
                EXPECT_TRUE(DevnodeLess(a, b) || DevnodeLess(b, a)) << a << " / " << b;
            }
        }
    }
}

TEST(HidrawWalkMembers, PathsThenEnd) {
    HidrawWalk walk({"/dev/hidraw0", "/dev/hidraw3"});
    EXPECT_EQ(walk.Member(0).status, HidWalkStatus::Path);
    EXPECT_EQ(walk.Member(0).path, "/dev/hidraw0");
    EXPECT_EQ(walk.Member(1).path, "/dev/hidraw3");
    // Any index past the last path, up to the largest uint32, yields End with an empty path rather
    // than failing.
    for (const std::uint32_t index : {2u, 3u, 0xFFFFFFFFu}) {
        const HidWalkMember member = walk.Member(index);
        EXPECT_EQ(member.status, HidWalkStatus::End) << index;
        EXPECT_TRUE(member.path.empty());
    }
}

// Whatever this machine has: the walk lists hidraw nodes only, in order.
TEST(HidrawWalkMembers, SystemWalkIsOrderedHidrawNodes) {
    // Seeded with a nonzero value so the test sees OpenHidrawWalk write it: zero on success,
    // nonzero when no walk comes back.
    std::uint32_t error = 12345;
    std::unique_ptr<ZQ_HID_Walk> walk = OpenHidrawWalk(error);
    if (!walk) {
        EXPECT_NE(error, 0u);
        GTEST_SKIP() << "udev is not available here";
    }
    EXPECT_EQ(error, 0u);
    std::vector<std::string> paths;
    for (std::uint32_t i = 0;; ++i) {
        const HidWalkMember member = walk->Member(i);
        if (member.status == HidWalkStatus::End) break;
        ASSERT_EQ(member.status, HidWalkStatus::Path);
        // rfind with position 0 is a prefix test.
        EXPECT_EQ(member.path.rfind("/dev/hidraw", 0), 0u) << member.path;
        paths.push_back(member.path);
    }
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end(),
                               [](const std::string& a, const std::string& b) { return DevnodeLess(a, b); }));
}

}  // namespace
