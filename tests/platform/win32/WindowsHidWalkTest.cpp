// The Setup API walk against a scripted Setup API: sizes asked for and
// passed, the detail record's size member, blocks released, the set released.
#include "win32/WindowsHidWalk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// One interface the scripted Setup API reports, chosen by the index the walk asks for; the three
// flags let a single entry make the detail call over-ask, fail or leave its path unterminated.
struct ScriptedInterface {
    std::string path;
    DWORD extraRequired = 0;    // reported beyond what the path needs
    bool detailFails = false;   // the second detail call fails
    bool unterminated = false;  // the path fills the block with no terminator
};

// Everything the fake calls read and write, reached through the global pointer below; the counters
// and lists after the interface data let each test check that every allocated block was released
// and that the set was destroyed once.
struct SetupApiScript {
    std::vector<ScriptedInterface> interfaces;
    bool allocationFails = false;
    // What the walk did.
    int allocations = 0;
    int releases = 0;
    int destroyed = 0;
    std::vector<DWORD> sizeMembers;  // cbSize of the detail record at each filled call
    std::vector<DWORD> blockSizes;   // the size passed with each filled call
    // Each size handed to Allocate, recorded before a scripted failure, so a test can compare it
    // with the size the walk then passes to Detail.
    std::vector<std::size_t> allocatedSizes;
};
// Global because the fakes are plain function pointers with no context argument; the fixture
// points it at its own script in SetUp and clears it in TearDown.
SetupApiScript* script = nullptr;
// An opaque value that is only compared, never dereferenced: Enumerate and Destroy check that the
// walk passes on the set it was given.
const HDEVINFO TheSet = reinterpret_cast<HDEVINFO>(0x5E7);

BOOL WINAPI Enumerate(HDEVINFO set, PSP_DEVINFO_DATA, const GUID*, DWORD index, PSP_DEVICE_INTERFACE_DATA data) {
    EXPECT_EQ(set, TheSet);
    EXPECT_EQ(data->cbSize, sizeof(SP_DEVICE_INTERFACE_DATA));
    // An index past the last interface reports no item, which the walk turns into the End status.
    if (index >= script->interfaces.size()) return FALSE;
    // Detail gets only the interface data, so the index travels in Reserved to pick the script
    // entry.
    data->Reserved = index;  // which interface the detail calls are about
    return TRUE;
}

// Follows the two-call protocol: with no block it reports the needed size and fails with
// ERROR_INSUFFICIENT_BUFFER; with a block it records cbSize and the size passed, then fills
// DevicePath.
BOOL WINAPI Detail(HDEVINFO, PSP_DEVICE_INTERFACE_DATA data, PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size,
                   PDWORD required, PSP_DEVINFO_DATA) {
    const ScriptedInterface& item = script->interfaces.at(data->Reserved);
    // Fixed part up to DevicePath, the path, its terminator, plus any extra; for a 9-character
    // path with 40 extra this is the offset + 10 + 40.
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + item.path.size() + 1) +
        item.extraRequired;
    if (!detail) {
        if (required) *required = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    script->sizeMembers.push_back(detail->cbSize);
    script->blockSizes.push_back(size);
    // The size member must be the fixed record's size, not the block's size, and the block must be
    // at least what was asked for.
    if (item.detailFails || detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) || size < needed) {
        return FALSE;
    }
    // Bytes left for the path after the fixed part; with extraRequired this exceeds the path and
    // its terminator.
    const std::size_t room = size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    if (item.unterminated) {
        // Fills the whole path area with no terminator, so a reader that stops only at a
        // terminator would run past the block.
        for (std::size_t i = 0; i < room; ++i) detail->DevicePath[i] = 'p';
    } else {
        item.path.copy(detail->DevicePath, room);
        detail->DevicePath[item.path.size()] = '\0';
    }
    return TRUE;
}

BOOL WINAPI Destroy(HDEVINFO set) {
    EXPECT_EQ(set, TheSet);
    ++script->destroyed;
    return TRUE;
}

// Records the size before deciding to fail, so a failed allocation still shows what was asked for.
void* Allocate(std::size_t size) {
    script->allocatedSizes.push_back(size);
    // A failed allocation is not counted, so releases must still equal allocations afterwards.
    if (script->allocationFails) return nullptr;
    ++script->allocations;
    return std::malloc(size);
}

void Release(void* block) {
    ++script->releases;
    std::free(block);
}

class HidWalkWithScript : public testing::Test {
protected:
    void SetUp() override { script = &setup; }
    void TearDown() override { script = nullptr; }

    // A fresh walk per call; the walk going out of scope is what should call Destroy.
    std::unique_ptr<WindowsHidWalk> Walk() {
        SetupApiCalls calls{Enumerate, Detail, Destroy, Allocate, Release};
        return std::make_unique<WindowsHidWalk>(TheSet, GUID{}, calls);
    }
    // Members until the walk reports something other than a path.
    std::vector<HidWalkMember> Run() {
        auto walk = Walk();
        std::vector<HidWalkMember> members;
        // Capped at 16 so a walk that never stops still ends the test.
        for (std::uint32_t i = 0; i < 16; ++i) {
            members.push_back(walk->Member(i));
            // The first non-Path member (End or an error) is kept as the last entry.
            if (members.back().status != HidWalkStatus::Path) break;
        }
        return members;
    }

    SetupApiScript setup;
};

TEST_F(HidWalkWithScript, EachInterfaceGivesItsPathInIndexOrderThenTheEnd) {
    // The second interface asks for 40 bytes beyond its path, so the walk must allocate what the
    // Setup API reports rather than size the block from the path.
    setup.interfaces = {{R"(\\?\hid#vid_2e5a&pid_053f&mi_00#7&1a&0&0000#{guid})"}, {R"(\\?\hid#b)", 40}};
    const std::vector<HidWalkMember> members = Run();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].path, setup.interfaces[0].path);
    EXPECT_EQ(members[1].path, setup.interfaces[1].path);
    EXPECT_EQ(members[2].status, HidWalkStatus::End);

    // The record's size member is its fixed part's size; the block is what the
    // Setup API asked for, handed over with its size.
    for (DWORD sizeMember : setup.sizeMembers) EXPECT_EQ(sizeMember, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A));
    ASSERT_EQ(setup.blockSizes.size(), 2u);
    EXPECT_EQ(setup.blockSizes[1], setup.allocatedSizes[1]);
    EXPECT_EQ(setup.allocatedSizes[1],
              offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + setup.interfaces[1].path.size() + 1 + 40);
    // Checked after Run returned, when the walk has been destroyed.
    EXPECT_EQ(setup.releases, setup.allocations);
    EXPECT_EQ(setup.destroyed, 1);
}

TEST_F(HidWalkWithScript, FailuresEndTheWalkWithTheirStatusAndReleaseEverything) {
    struct Case {
        const char* name;
        bool allocationFails;
        bool detailFails;
        HidWalkStatus expected;
    };
    const Case cases[] = {
        {"no memory for the detail block", true, false, HidWalkStatus::NoMemory},
        {"the detail cannot be read", false, true, HidWalkStatus::DetailFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets flags and counters between cases; the global pointer still refers to this script.
        setup = {};
        setup.interfaces = {{R"(\\?\hid#first)"}, {R"(\\?\hid#second)"}};
        setup.interfaces[0].detailFails = c.detailFails;
        setup.allocationFails = c.allocationFails;
        const std::vector<HidWalkMember> members = Run();
        // The first interface already fails, so the walk stops before the second.
        ASSERT_EQ(members.size(), 1u);
        EXPECT_EQ(members[0].status, c.expected);
        EXPECT_TRUE(members[0].path.empty());
        EXPECT_EQ(setup.releases, setup.allocations);
        EXPECT_EQ(setup.destroyed, 1);
    }
}

TEST_F(HidWalkWithScript, APathIsReadNoFurtherThanItsBlock) {
    setup.interfaces = {{"0123456789", 0, false, true}};
    const std::vector<HidWalkMember> members = Run();
    ASSERT_EQ(members[0].status, HidWalkStatus::Path);
    // The expected string fills exactly the block's path area, so the walk must stop at the
    // block's end when no terminator is there.
    const std::size_t room = setup.allocatedSizes[0] - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    EXPECT_EQ(members[0].path, std::string(room, 'p'));
}

}  // namespace
