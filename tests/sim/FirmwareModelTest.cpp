/*
 * Drives a FirmwareModel, a simulated controller alone, through a ModelHost speaking one route's
 * protocol, and checks what it reports and keeps. ModelFixture::Build makes the configuration, a
 * pseudo-random image of two whole pages and a partial third, the payload the model compares flash
 * with, then the model and a host bound to it, so Build comes before every other fixture call.
 * Time moves only as tests pass a growing millisecond count to OnBus, which also says whether the
 * model is on the bus. Suites cover bootloader updates, spoiled images, the page buffer, saved
 * state, in-place commits, descriptors, malformed requests, status and faults.
 */
#include "sim/FirmwareModel.h"

#include "sim/ModelHosts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <ostream>
#include <utility>

namespace {

using sim::ControllerConfig;
using sim::Fault;
using sim::FaultCommand;
using sim::FaultEffect;
using sim::FirmwareModel;
using sim::Route;
using simtest::Bytes;
using simtest::HostKind;

// Product and version before the update; NewProduct and NewVersion are what the payload names for
// the updated firmware.
constexpr std::uint16_t OldProduct = 0x053F;
constexpr std::uint16_t NewProduct = 0x0540;
constexpr std::uint16_t OldVersion = 0x0105;
constexpr std::uint16_t NewVersion = 0x0106;
// How long the model stays off the bus after a mode change: the bootloader test sees it absent at
// 2499 ms and back at 2500.
constexpr std::uint32_t ReenumerateMs = 2500;

// A route with the kind of host that speaks it and the page size its controller is configured
// with, different on each route here.
struct RouteCase {
    const char* name;
    Route route;
    HostKind host;
    std::uint32_t pageSize;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

const RouteCase AllRoutes[] = {
    {"Hid", Route::Hid, HostKind::Feature, 512},
    {"DriverHid", Route::DriverHid, HostKind::ClassRequest, 256},
    {"DriverVendor", Route::DriverVendor, HostKind::Vendor, 64},
};
// Hid and DriverHid, the two HID-class routes, the only ones the in-place, page buffer and
// wrong-image-in-place suites run on.
const RouteCase HidClassRoutes[] = {AllRoutes[0], AllRoutes[1]};

// Block 1 as 1, 2, up to 26, so any byte out of place shows.
sim::Block1 Pattern1() {
    sim::Block1 block{};
    std::iota(block.begin(), block.end(), std::uint8_t{1});
    return block;
}
Bytes Pattern1Bytes() {
    const sim::Block1 block = Pattern1();
    return Bytes(block.begin(), block.end());
}
// Block 5 as the model starts; only the in-place update expects it still there after the restart.
const sim::Block5 Pattern5 = {9, 8, 7, 6};

using PageList = std::vector<std::pair<std::uint8_t, Bytes>>;

// A controller model on its own, with a host speaking the route's protocol and
// the run's payload: two whole pages and a partial third.
class ModelFixture {
public:
    // Fills the configuration from the route and the options, derives the image and payload, and
    // makes the model and host; calling it again replaces all of them.
    void Build(const RouteCase& route, std::vector<Fault> faults = {}, std::uint32_t busyPolls = 2,
               bool keepsPageBuffer = false) {
        ControllerConfig config;
        config.keepsPageBuffer = keepsPageBuffer;
        // Moved in whole: GCC 12 at -O2 warns falsely (-Wrestrict) on a literal assigned here.
        config.name = std::string("A");
        config.route = route.route;
        config.productId = OldProduct;
        config.firmwareVersion = OldVersion;
        config.pageSize = route.pageSize;
        config.block1 = Pattern1();
        config.block5 = Pattern5;
        config.reenumerateMs = ReenumerateMs;
        config.busyPolls = busyPolls;
        config.faults = std::move(faults);
        pageSize = route.pageSize;
        // Two whole pages and 40 bytes more, e.g. 512 + 512 + 40 = 1064 bytes on the Hid route, so
        // the last page is a partial one.
        image.resize(2 * pageSize + 40);
        std::uint32_t seed = 12345;  // no two pages alike
        // One linear congruential step per byte in unsigned 32-bit arithmetic, which wraps; the
        // byte is taken from bits 16 to 23 of the state.
        for (auto& byte : image) {
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(seed >> 16);
        }
        // The callback below returns this member as it is at each call, so a test that changes
        // `payload` after Build, as NoExpectedImage does, is seen by the model.
        payload = {image, NewProduct, NewVersion};
        // The callback captures `this`, so the fixture must stay where it is for as long as the
        // model lives.
        model = std::make_unique<FirmwareModel>(config, [this] { return payload; });
        // The host is bound to this model; replacing the model means making a new host, as the
        // identity test does.
        host = simtest::MakeHost(route.host, *model);
    }

    // Moves the fixture's time on by `ms` and asks whether the model is on the bus then; times add
    // up, so Wait(2499) then Wait(1) reaches 2500.
    bool Wait(std::uint64_t ms) {
        now += ms;
        return model->OnBus(now);
    }

    // Cuts the image into numbered pages, the last keeping only what is left: on the Hid route
    // pages 0 and 1 of 512 bytes and page 2 of 40.
    PageList ImagePages() const {
        PageList pages;
        for (std::size_t at = 0, p = 0; at < image.size(); at += pageSize, ++p) {
            const std::size_t n = std::min<std::size_t>(pageSize, image.size() - at);
            pages.emplace_back(static_cast<std::uint8_t>(p), Bytes(image.begin() + at, image.begin() + at + n));
        }
        return pages;
    }

    // Each page in 64-byte pieces, then programmed and polled until it is not
    // busy; the pages in `sentTwice` get a second SetPage with no new pieces.
    void Program(const PageList& pages, const std::vector<std::uint8_t>& sentTwice = {}) {
        for (const auto& [page, bytes] : pages) {
            for (std::size_t at = 0; at < bytes.size(); at += 64) {
                // The last piece of a page can be shorter than 64, as the 40-byte page goes as one
                // 40-byte piece; its offset counts from the start of the page.
                const auto piece = std::span(bytes).subspan(at, std::min<std::size_t>(64, bytes.size() - at));
                ASSERT_TRUE(host->WritePiece(piece, static_cast<std::uint16_t>(at))) << "page " << int(page);
            }
            // A page listed in `sentTwice` gets its SetPage and polling twice, with no pieces in
            // between.
            const bool twice = std::find(sentTwice.begin(), sentTwice.end(), page) != sentTwice.end();
            for (int send = 0; send < (twice ? 2 : 1); ++send) {
                ASSERT_TRUE(host->SetPage(page));
                // Stops at the first status that is not 1, a failed read included, since an empty
                // result never equals 1; 50 busy reads fail the test.
                for (int polls = 0; host->Status() == 1; ++polls) ASSERT_LT(polls, 50) << "never done";
            }
        }
    }

    std::uint32_t pageSize = 0;
    Bytes image;
    sim::ExpectedPayload payload;
    std::unique_ptr<FirmwareModel> model;
    std::unique_ptr<simtest::ModelHost> host;
    std::uint64_t now = 0;
};

// ---------------------------------------------------------------------------
// The whole update through the bootloader, on each route.

class ModelThroughBootloader : public ModelFixture, public testing::TestWithParam<RouteCase> {
protected:
    void SetUp() override { Build(GetParam()); }
};

TEST_P(ModelThroughBootloader, RunsTheNewFirmwareUnderTheNewProduct) {
    // Every route but the vendor one counts as HID class here.
    const bool hidClass = GetParam().route != Route::DriverVendor;
    // The model is on the bus from time 0.
    ASSERT_TRUE(model->OnBus(now));
    auto id = host->GetId();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->version, OldVersion);
    EXPECT_FALSE(id->inBootloader);

    ASSERT_TRUE(host->SetMode(3));
    // Off the bus as soon as the mode is set, and back only once ReenumerateMs has passed in
    // total.
    EXPECT_FALSE(model->OnBus(now));
    EXPECT_FALSE(Wait(ReenumerateMs - 1));
    ASSERT_TRUE(Wait(1));
    EXPECT_EQ(model->ProductId(), BootloaderProductId);
    id = host->GetId();
    ASSERT_TRUE(id);
    EXPECT_TRUE(id->inBootloader);
    // In the bootloader the identity gives the page size on the HID-class routes and 0 on the
    // vendor route.
    EXPECT_EQ(id->pageSize, hidClass ? pageSize : 0u);
    EXPECT_EQ(model->HidClass(), hidClass);
    // The bootloader still shows the settings the running firmware had.
    const auto savedBlock1 = host->ReadBlock(1, 26);
    ASSERT_TRUE(savedBlock1);
    EXPECT_TRUE(std::equal(savedBlock1->begin(), savedBlock1->end(), Pattern1().begin()));

    const PageList pages = ImagePages();
    Program(pages);
    EXPECT_EQ(model->PagesProgrammed(), pages.size());
    // Programmed pages alone do not install the image; the restart below does, since they match
    // the payload.
    EXPECT_FALSE(model->ImageInstalled());

    ASSERT_TRUE(host->SetMode(5));
    EXPECT_FALSE(model->OnBus(now));
    ASSERT_TRUE(Wait(ReenumerateMs));
    EXPECT_EQ(model->ProductId(), NewProduct);
    id = host->GetId();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->version, NewVersion);
    EXPECT_FALSE(id->inBootloader);
    EXPECT_TRUE(model->ImageInstalled());
    // The new firmware starts with blank settings: block 1 all 0xFF and block 5 all zero.
    EXPECT_EQ(host->ReadBlock(1, 26), Bytes(26, 0xFF));
    EXPECT_EQ(host->ReadBlock(5, 4), Bytes(4, 0x00));

    // Later restarts keep the settings the program wrote back.
    const Bytes restored = Pattern1Bytes();
    ASSERT_TRUE(host->WriteBlock(1, restored));
    ASSERT_TRUE(host->SetMode(5));
    ASSERT_TRUE(Wait(ReenumerateMs));
    EXPECT_EQ(host->ReadBlock(1, 26), restored);
    EXPECT_EQ(model->ProductId(), NewProduct);
    EXPECT_EQ(host->GetId()->version, NewVersion);
}

INSTANTIATE_TEST_SUITE_P(Routes, ModelThroughBootloader, testing::ValuesIn(AllRoutes),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Images that are not exactly the payload's never become active.

enum class Spoil { DropLastPage, AlterOneByte, ExtraPage, SwapTwoPages, NoExpectedImage };

struct SpoilCase {
    const char* name;
    Spoil spoil;
};
const SpoilCase Spoils[] = {
    {"DropLastPage", Spoil::DropLastPage}, {"AlterOneByte", Spoil::AlterOneByte},       {"ExtraPage", Spoil::ExtraPage},
    {"SwapTwoPages", Spoil::SwapTwoPages}, {"NoExpectedImage", Spoil::NoExpectedImage},
};

class ModelWrongImage : public ModelFixture, public testing::TestWithParam<std::tuple<RouteCase, SpoilCase>> {
protected:
    void SetUp() override { Build(std::get<0>(GetParam())); }

    // Applies the case to the pages: DropLastPage leaves out the partial page, AlterOneByte flips
    // the lowest bit of byte 5 of page 1, ExtraPage adds a page of zeros as page 3, SwapTwoPages
    // keeps the page numbers but swaps the data of pages 0 and 1.
    PageList SpoiledPages() {
        PageList pages = ImagePages();
        switch (std::get<1>(GetParam()).spoil) {
            case Spoil::DropLastPage: pages.pop_back(); break;
            case Spoil::AlterOneByte: pages[1].second[5] ^= 0x01; break;
            case Spoil::ExtraPage:
                pages.emplace_back(static_cast<std::uint8_t>(pages.size()), Bytes(pageSize, 0));
                break;
            case Spoil::SwapTwoPages:
                // Programmed at each other's place (the vendor class: in the other order).
                std::swap(pages[0].second, pages[1].second);
                break;
            // Leaves the pages intact and empties the payload's image instead; the model sees this
            // through its callback.
            case Spoil::NoExpectedImage: payload.image = {}; break;
        }
        return pages;
    }
};

// Programs the spoiled pages from the bootloader and restarts: the model comes back in its
// bootloader at the old version, and block 1 keeps the pattern that a good image would have
// blanked.
TEST_P(ModelWrongImage, LeavesTheControllerInItsBootloader) {
    ASSERT_TRUE(host->SetMode(3));
    ASSERT_TRUE(Wait(ReenumerateMs));
    Program(SpoiledPages());
    ASSERT_TRUE(host->SetMode(5));
    EXPECT_FALSE(model->OnBus(now));
    ASSERT_TRUE(Wait(ReenumerateMs));
    EXPECT_EQ(model->ProductId(), BootloaderProductId);
    const auto id = host->GetId();
    ASSERT_TRUE(id);
    EXPECT_TRUE(id->inBootloader);
    EXPECT_EQ(id->version, OldVersion);
    EXPECT_FALSE(model->ImageInstalled());
    EXPECT_EQ(host->ReadBlock(1, 26), Pattern1Bytes());
}

INSTANTIATE_TEST_SUITE_P(Routes, ModelWrongImage,
                         testing::Combine(testing::ValuesIn(AllRoutes), testing::ValuesIn(Spoils)), [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

// The same spoiled images, staged while the old firmware runs, then mode 6 and a Commit that must
// fail; run only on the HID-class routes.
class ModelWrongImageInPlace : public ModelWrongImage {};

TEST_P(ModelWrongImageInPlace, CommitFailsAndTheOldFirmwareStays) {
    Program(SpoiledPages());
    // Mode 6 also takes the model off the bus for ReenumerateMs before Commit can be sent.
    ASSERT_TRUE(host->SetMode(6));
    ASSERT_TRUE(Wait(ReenumerateMs));
    EXPECT_FALSE(host->Commit());
    EXPECT_EQ(host->GetId()->version, OldVersion);
    EXPECT_FALSE(model->ImageInstalled());
    ASSERT_TRUE(host->SetMode(5));
    ASSERT_TRUE(Wait(ReenumerateMs));
    // After the failed commit a restart comes back under the old product, not in the bootloader.
    EXPECT_EQ(model->ProductId(), OldProduct);
}

INSTANTIATE_TEST_SUITE_P(Routes, ModelWrongImageInPlace,
                         testing::Combine(testing::ValuesIn(HidClassRoutes), testing::ValuesIn(Spoils)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

// ---------------------------------------------------------------------------
// A SetPage sent again without new pieces, as after a status read of 0: a
// controller that empties its page buffer on SetPage programs a blank page.

class ModelPageBuffer : public ModelFixture, public testing::TestWithParam<std::tuple<RouteCase, bool>> {
protected:
    // busyPolls stays 2; the bool parameter sets whether the model keeps its page buffer after a
    // SetPage.
    void SetUp() override { Build(std::get<0>(GetParam()), {}, 2, std::get<1>(GetParam())); }
    bool Keeps() const { return std::get<1>(GetParam()); }
};

TEST_P(ModelPageBuffer, ResentSetPageProgramsTheSameDataOnlyWhenTheBufferIsKept) {
    EXPECT_EQ(model->KeepsPageBuffer(), Keeps());
    ASSERT_TRUE(host->SetMode(3));
    ASSERT_TRUE(Wait(ReenumerateMs));
    const PageList pages = ImagePages();
    // Page 1 gets a second SetPage, so four programmings count for the three pages of the image.
    Program(pages, {1});
    EXPECT_EQ(model->PagesProgrammed(), pages.size() + 1);

    // Flash holds the last programming of page 1: the same bytes if the buffer was kept, otherwise
    // a blank page of pageSize bytes of 0xFF.
    const Bytes page1 = model->State().flash.at(1);
    if (Keeps())
        EXPECT_EQ(page1, pages[1].second);
    else
        EXPECT_EQ(page1, Bytes(pageSize, 0xFF)) << "blank";

    ASSERT_TRUE(host->SetMode(5));
    ASSERT_TRUE(Wait(ReenumerateMs));
    EXPECT_EQ(model->ImageInstalled(), Keeps());
    // The blank page makes the flash differ from the payload, so the restart stays in the
    // bootloader.
    EXPECT_EQ(model->ProductId(), Keeps() ? NewProduct : BootloaderProductId);
}

TEST_P(ModelPageBuffer, PiecesSentAgainBeforeTheSetPageAlwaysProgramTheData) {
    ASSERT_TRUE(host->SetMode(3));
    ASSERT_TRUE(Wait(ReenumerateMs));
    PageList pages = ImagePages();
    // Page 0 twice in full, as a loader that sends the pieces again before each SetPage.
    pages.insert(pages.begin() + 1, pages[0]);
    Program(pages);
    ASSERT_TRUE(host->SetMode(5));
    ASSERT_TRUE(Wait(ReenumerateMs));
    EXPECT_TRUE(model->ImageInstalled());
}

INSTANTIATE_TEST_SUITE_P(Routes, ModelPageBuffer, testing::Combine(testing::ValuesIn(HidClassRoutes), testing::Bool()),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    (std::get<1>(p.param) ? "_Keeps" : "_Empties");
                         });

// ---------------------------------------------------------------------------
// What a controller is, carried from one run to the next.

TEST(ModelState, ARestoredModelIsTheSameControllerAgain) {
    // Two runs, one with every page programmed and one without the partial last page; each saves
    // the state and restores it into a fresh model.
    for (const bool programmed : {false, true}) {
        SCOPED_TRACE(programmed ? "flash holds the image" : "flash holds half of it");
        ModelFixture run;
        run.Build(AllRoutes[0]);
        ASSERT_TRUE(run.host->SetMode(3));
        ASSERT_TRUE(run.Wait(ReenumerateMs));
        PageList pages = run.ImagePages();
        if (!programmed) pages.pop_back();
        run.Program(pages);
        ASSERT_TRUE(run.host->WriteBlock(5, Bytes{5, 6, 7, 8}));
        // The saved state holds the mode, whether the flash was started, and one flash entry per
        // page programmed, 3 or 2 here.
        const sim::FirmwareState saved = run.model->State();
        EXPECT_EQ(saved.mode, sim::FirmwareMode::Bootloader);
        EXPECT_FALSE(saved.flashStarted);
        EXPECT_EQ(saved.flash.size(), pages.size());

        // The next run: the same configuration, the saved state, the same payload.
        ModelFixture next;
        next.Build(AllRoutes[0]);
        // Restored before the model is first asked whether it is on the bus, at time 0.
        next.model->Restore(saved);
        ASSERT_TRUE(next.model->OnBus(0));
        EXPECT_EQ(next.model->ProductId(), BootloaderProductId);
        EXPECT_TRUE(next.host->GetId()->inBootloader);
        // The parentheses keep the commas inside the braces from splitting the macro's arguments.
        EXPECT_EQ(next.host->ReadBlock(5, 4), (Bytes{5, 6, 7, 8}));
        EXPECT_EQ(next.host->ReadBlock(1, 26), Pattern1Bytes());
        // Started without a page written in this run: only a flash that holds the image starts.
        ASSERT_TRUE(next.host->SetMode(5));
        ASSERT_TRUE(next.Wait(ReenumerateMs));
        EXPECT_EQ(next.model->ProductId(), programmed ? NewProduct : BootloaderProductId);
        EXPECT_EQ(next.model->ImageInstalled(), programmed);
        const sim::FirmwareState after = next.model->State();
        // flashStarted becomes true only when the restart ran the image; the flash itself is the
        // same either way.
        EXPECT_EQ(after.flashStarted, programmed);
        EXPECT_EQ(after.flash, saved.flash);
    }
}

// Where a controller that vanished starts when it is plugged in again.
struct VanishCase {
    const char* name;
    std::function<void(ModelFixture&)> before;  // what it went through before it vanished
    // The mode the saved state must show, then the product and version the restored model must
    // come up with.
    sim::FirmwareMode mode;
    std::uint16_t product;
    std::uint16_t version;
};

void PrintTo(const VanishCase& c, std::ostream* out) { *out << c.name; }

class ModelVanished : public testing::TestWithParam<VanishCase> {};

TEST_P(ModelVanished, IsPluggedInAgainAsItsFlashSays) {
    ModelFixture run;
    // The first identity read makes it vanish.
    run.Build(AllRoutes[0], {Fault{FaultCommand::GetId, 1, 1, FaultEffect::Vanish}});
    // None of the `before` steps reads the identity, so the fault hits the GetId below as the
    // first one.
    GetParam().before(run);
    ASSERT_FALSE(run.host->GetId());
    ASSERT_TRUE(run.model->Vanished());

    const sim::FirmwareState saved = run.model->State();
    EXPECT_EQ(saved.mode, GetParam().mode);
    // The next model gets the same configuration without the fault, so it does not vanish again,
    // and is built without a payload callback, so what it shows comes from the restored state.
    ControllerConfig config = run.model->Config();
    config.faults.clear();
    FirmwareModel next(config);
    next.Restore(saved);
    ASSERT_TRUE(next.OnBus(0));
    EXPECT_EQ(next.ProductId(), GetParam().product);
    EXPECT_EQ(next.FirmwareVersion(), GetParam().version);
}

// Mode 3, then a full re-enumeration time, so the model is back on the bus in its bootloader.
void IntoBootloader(ModelFixture& run) {
    ASSERT_TRUE(run.host->SetMode(3));
    ASSERT_TRUE(run.Wait(ReenumerateMs));
}

// A commit counts as running the new firmware even before any restart; mode 6 without a commit
// leaves the old one.
const VanishCase VanishCases[] = {
    {"WhileRunning", [](ModelFixture&) {}, sim::FirmwareMode::Running, OldProduct, OldVersion},
    {"InTheBootloaderWithHalfAnImage",
     [](ModelFixture& run) {
         IntoBootloader(run);
         run.Program({run.ImagePages()[0]});
     },
     sim::FirmwareMode::Bootloader, BootloaderProductId, OldVersion},
    {"InTheBootloaderWithTheWholeImageNeverStarted",
     [](ModelFixture& run) {
         IntoBootloader(run);
         run.Program(run.ImagePages());
     },
     sim::FirmwareMode::Bootloader, BootloaderProductId, OldVersion},
    {"RunningTheNewFirmware",
     [](ModelFixture& run) {
         IntoBootloader(run);
         run.Program(run.ImagePages());
         ASSERT_TRUE(run.host->SetMode(5));
         ASSERT_TRUE(run.Wait(ReenumerateMs));
     },
     sim::FirmwareMode::Running, NewProduct, NewVersion},
    {"CommittedButNotRestarted",
     [](ModelFixture& run) {
         run.Program(run.ImagePages());
         ASSERT_TRUE(run.host->SetMode(6));
         ASSERT_TRUE(run.Wait(ReenumerateMs));
         ASSERT_TRUE(run.host->Commit());
     },
     sim::FirmwareMode::Running, NewProduct, NewVersion},
    {"ReadyToCommitWithoutACommit",
     [](ModelFixture& run) {
         ASSERT_TRUE(run.host->SetMode(6));
         ASSERT_TRUE(run.Wait(ReenumerateMs));
     },
     sim::FirmwareMode::Running, OldProduct, OldVersion},
};
INSTANTIATE_TEST_SUITE_P(Cases, ModelVanished, testing::ValuesIn(VanishCases),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// In place: staged while running, committed after SetMode 6.

class ModelInPlace : public ModelFixture, public testing::TestWithParam<RouteCase> {
protected:
    void SetUp() override { Build(GetParam()); }
};

// Stages the image while running: a commit before mode 6 fails, after mode 6 it shows the new
// version at once without leaving the bus, and only the restart brings the new product.
TEST_P(ModelInPlace, CommitShowsTheNewVersionAtOnceAndTheRestartTheNewProduct) {
    Program(ImagePages());
    EXPECT_FALSE(host->Commit()) << "commit before SetMode 6";
    EXPECT_EQ(host->GetId()->version, OldVersion);

    ASSERT_TRUE(host->SetMode(6));
    EXPECT_FALSE(model->OnBus(now));
    ASSERT_TRUE(Wait(ReenumerateMs));
    // Mode 6 re-enumerates under the old product, since nothing is committed yet.
    EXPECT_EQ(model->ProductId(), OldProduct);

    const auto generation = model->Generation();
    ASSERT_TRUE(host->Commit());
    EXPECT_TRUE(model->OnBus(now));
    EXPECT_EQ(model->Generation(), generation) << "commit must not take it off the bus";
    EXPECT_EQ(host->GetId()->version, NewVersion);
    EXPECT_TRUE(model->ImageInstalled());

    ASSERT_TRUE(host->SetMode(5));
    EXPECT_FALSE(model->OnBus(now));
    ASSERT_TRUE(Wait(ReenumerateMs));
    EXPECT_EQ(model->ProductId(), NewProduct);
    EXPECT_EQ(host->GetId()->version, NewVersion);
    EXPECT_EQ(host->ReadBlock(1, 26), Pattern1Bytes());
    // Unlike the update through the bootloader, blocks 1 and 5 come through the restart unchanged.
    EXPECT_EQ(host->ReadBlock(5, 4), Bytes(Pattern5.begin(), Pattern5.end()));
}

INSTANTIATE_TEST_SUITE_P(Routes, ModelInPlace, testing::ValuesIn(HidClassRoutes),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// What the new firmware reports when the scenario or the payload leaves it open.

struct UpdatedCase {
    const char* name;
    // Written into the payload after Build; updatedProduct and updatedVersion set the
    // configuration's updated identity when present, and expectProduct and expectVersion are what
    // the restart must show.
    std::uint16_t payloadTarget;
    std::uint16_t payloadVersion;
    std::optional<std::uint16_t> updatedProduct;
    std::optional<std::uint16_t> updatedVersion;
    std::uint16_t expectProduct;
    std::uint16_t expectVersion;
};

class ModelUpdatedIdentity : public ModelFixture, public testing::TestWithParam<UpdatedCase> {};

// Builds as usual, then changes the payload and remakes the model with the case's updated
// identity; the host is made anew because it was bound to the model just replaced.
TEST_P(ModelUpdatedIdentity, FollowsThePayloadUnlessTheScenarioSays) {
    const UpdatedCase& c = GetParam();
    Build(AllRoutes[0]);
    payload.targetProductId = c.payloadTarget;
    payload.version = c.payloadVersion;
    ControllerConfig config = model->Config();
    config.updated.productId = c.updatedProduct;
    config.updated.firmwareVersion = c.updatedVersion;
    model = std::make_unique<FirmwareModel>(config, [this] { return payload; });
    host = simtest::MakeHost(HostKind::Feature, *model);

    ASSERT_TRUE(host->SetMode(3));
    ASSERT_TRUE(Wait(ReenumerateMs));
    Program(ImagePages());
    ASSERT_TRUE(host->SetMode(5));
    ASSERT_TRUE(Wait(ReenumerateMs));
    EXPECT_EQ(model->ProductId(), c.expectProduct);
    EXPECT_EQ(host->GetId()->version, c.expectVersion);
}

// FromPayload takes both values from the payload; with target and version 0xFFFF the product stays
// OldProduct and the version becomes 0x0105 + 1 = 0x0106; in ScenarioWins the configured 0x0600
// and 0x0300 beat the payload's values.
const UpdatedCase UpdatedCases[] = {
    {"FromPayload", NewProduct, NewVersion, {}, {}, NewProduct, NewVersion},
    {"AnyTargetKeepsProductAndNoVersionCountsUp", 0xFFFF, 0xFFFF, {}, {}, OldProduct, OldVersion + 1},
    {"ScenarioWins", NewProduct, NewVersion, 0x0600, 0x0300, 0x0600, 0x0300},
};
INSTANTIATE_TEST_SUITE_P(Cases, ModelUpdatedIdentity, testing::ValuesIn(UpdatedCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Starts in its bootloader with no payload callback, and a restart with mode 5 brings it back
// there again.
TEST(ModelStart, ControllerStartedInItsBootloaderStaysThereWithoutAnImage) {
    ControllerConfig config;
    config.productId = OldProduct;
    config.firmwareVersion = OldVersion;
    config.inBootloader = true;
    FirmwareModel model(config);
    simtest::FeatureHost host(model);
    ASSERT_TRUE(model.OnBus(0));
    EXPECT_EQ(model.ProductId(), BootloaderProductId);
    ASSERT_TRUE(host.SetMode(5));
    ASSERT_TRUE(model.OnBus(config.reenumerateMs));
    EXPECT_EQ(model.ProductId(), BootloaderProductId);
    EXPECT_TRUE(host.GetId()->inBootloader);
}

// ---------------------------------------------------------------------------
// Identity record and descriptors.

TEST(ModelIdentity, ReportCarriesVersionCapabilityKindAndPageSize) {
    struct Case {
        bool capability;
        bool asic;
        std::uint32_t pageSize;
        std::uint8_t byte5;
        bool byte19Nonzero;
        std::uint8_t byte21;
    };
    const Case cases[] = {
        {false, false, 1024, 0x00, false, 4},
        {true, true, 256, 0x80, true, 1},
        {true, false, 65280, 0x80, false, 255},
    };
    for (const Case& c : cases) {
        ControllerConfig config;
        config.firmwareVersion = 0x1234;
        config.capability = c.capability;
        config.asic = c.asic;
        config.pageSize = c.pageSize;
        FirmwareModel model(config);
        Bytes reply(24, 0);
        // The report ID goes into byte 0 before the request, and the reply keeps it.
        reply[0] = 4;
        ASSERT_TRUE(model.GetFeature(4, reply));
        EXPECT_EQ(reply[0], 4);
        EXPECT_EQ(reply[2], '1');
        // Bytes 3 and 4 hold the version high byte first: 0x1234 reads as 0x12, 0x34.
        EXPECT_EQ(reply[3], 0x12);
        EXPECT_EQ(reply[4], 0x34);
        EXPECT_EQ(reply[5], c.byte5);
        EXPECT_EQ(reply[19] != 0, c.byte19Nonzero);
        EXPECT_EQ(reply[21], c.byte21) << c.pageSize;
    }
}

TEST(ModelIdentity, DescriptorsNameVendorProductAndInterfaceClassInEveryMode) {
    struct Case {
        Route route;
        HostKind host;
        std::uint8_t interfaceClass;
    };
    for (const Case c :
         {Case{Route::DriverHid, HostKind::ClassRequest, 0x03}, Case{Route::DriverVendor, HostKind::Vendor, 0xFF}}) {
        ControllerConfig config;
        config.route = c.route;
        config.vendorId = 0x2E5A;
        config.productId = OldProduct;
        FirmwareModel model(config);
        auto host = simtest::MakeHost(c.host, model);
        for (const bool bootloader : {false, true}) {
            if (bootloader) {
                ASSERT_TRUE(host->SetMode(3));
                ASSERT_TRUE(model.OnBus(config.reenumerateMs));
            }
            const std::uint16_t product = bootloader ? BootloaderProductId : OldProduct;
            // Standard GET_DESCRIPTOR requests: device-to-host (0x80), request 6, the descriptor
            // type in the high byte of wValue, 1 for the device, 2 for the configuration, 4 for
            // the interface, and the length last.
            const auto device = model.Control(simtest::Setup(0x80, 6, 0x0100, 0, 18), {});
            ASSERT_TRUE(device);
            ASSERT_EQ(device->size(), 18u);
            // idVendor sits at offset 8 and idProduct at 10, little-endian; << binds tighter than
            // |, so each pair reads low | high << 8.
            EXPECT_EQ((*device)[8] | (*device)[9] << 8, 0x2E5A);
            EXPECT_EQ((*device)[10] | (*device)[11] << 8, product);

            // 18 bytes reach past the 9-byte configuration descriptor into the interface
            // descriptor that follows, whose class byte is at 9 + 5 = 14.
            const auto configuration = model.Control(simtest::Setup(0x80, 6, 0x0200, 0, 18), {});
            ASSERT_TRUE(configuration);
            ASSERT_EQ(configuration->size(), 18u);
            EXPECT_EQ((*configuration)[14], c.interfaceClass);

            // The interface descriptor on its own, its class at offset 5: 0x03 for the HID class,
            // 0xFF for vendor-specific.
            const auto interface = model.Control(simtest::Setup(0x80, 6, 0x0400, 0, 9), {});
            ASSERT_TRUE(interface);
            ASSERT_EQ(interface->size(), 9u);
            EXPECT_EQ((*interface)[5], c.interfaceClass);
        }
    }
}

// A vendor request (0xC0) must be refused by the HID-class model, and a HID GET_REPORT (0xA1,
// request 1) for Feature report 4, wValue 0x0304, by the vendor model.
TEST(ModelRequests, ClassAndVendorRequestsOnlyReachTheirOwnClass) {
    ControllerConfig hidConfig;
    hidConfig.route = Route::DriverHid;
    ControllerConfig vendorConfig;
    vendorConfig.route = Route::DriverVendor;
    FirmwareModel hid(hidConfig);
    FirmwareModel vendor(vendorConfig);
    const auto vendorGetId = simtest::Setup(0xC0, 10, 0, 0, 16);
    const auto classGetId = simtest::Setup(0xA1, 1, 0x0304, 0, 24);
    EXPECT_FALSE(hid.Control(vendorGetId, {}));
    EXPECT_TRUE(vendor.Control(vendorGetId, {}));
    EXPECT_TRUE(hid.Control(classGetId, {}));
    EXPECT_FALSE(vendor.Control(classGetId, {}));
    // A SET_REPORT whose data stage carries another report ID than wValue names.
    EXPECT_FALSE(hid.Control(simtest::Setup(0x21, 9, 0x0305, 0, 8), simtest::CommandReport(7, 5, 0, 0)));
}

TEST(ModelRequests, MalformedReportsFailWithoutTouchingTheController) {
    ControllerConfig config;
    config.pageSize = 256;
    config.block1 = Pattern1();
    FirmwareModel model(config);
    const Bytes piece(64, 0xAB);
    // Past the end of the page buffer, a length beyond the report, a short report, an unknown block.
    EXPECT_FALSE(model.SetFeature(simtest::DataReport(0x11, 224, piece)));
    Bytes longLength = simtest::DataReport(0x11, 0, piece);
    // Byte 6 is raised to 65, one more than the 64 bytes the report carries.
    longLength[6] = 65;
    EXPECT_FALSE(model.SetFeature(longLength));
    EXPECT_FALSE(model.SetFeature(Bytes{3, 0x12, 0, 0}));
    EXPECT_FALSE(model.SetFeature(simtest::CommandReport(2, 0, 7, 4)));
    EXPECT_FALSE(model.SetFeature(simtest::CommandReport(2, 0, 1, 27)));
    EXPECT_FALSE(model.SetFeature(simtest::DataReport(1, 2, Bytes(4, 0))));
    EXPECT_FALSE(model.SetFeature({}));
    // None of the rejected reports changed block 1.
    EXPECT_EQ(model.SettingsBlock1(), Pattern1());
    Bytes reply(72, 0);
    reply[0] = 5;
    // Byte 0 carries report ID 5; with no block requested beforehand there is nothing to read.
    EXPECT_FALSE(model.GetFeature(5, reply)) << "block read with no block requested";
    EXPECT_EQ(model.PagesProgrammed(), 0u);
}

// ---------------------------------------------------------------------------
// Status after SetPage, and injected faults.

TEST(ModelStatus, SetPageIsBusyForTheConfiguredNumberOfReads) {
    // For 0, 1 and 3 busy polls: idle 2 before, exactly that many reads of 1 after SetPage, then
    // 2; with 0 the first read is already 2.
    for (const std::uint32_t busyPolls : {0u, 1u, 3u}) {
        ControllerConfig config;
        config.busyPolls = busyPolls;
        FirmwareModel model(config);
        simtest::FeatureHost host(model);
        EXPECT_EQ(host.Status(), 2) << "idle";
        ASSERT_TRUE(host.SetPage(0));
        for (std::uint32_t i = 0; i < busyPolls; ++i) EXPECT_EQ(host.Status(), 1) << busyPolls;
        EXPECT_EQ(host.Status(), 2) << busyPolls;
        EXPECT_EQ(model.PagesProgrammed(), 1u);
    }
}

// With a programming time the clock decides: busy until the page has been
// programming that long, whatever the number of reads; a restart forgets it.
TEST(ModelStatus, ProgrammingTimeKeepsStatusBusyUntilItHasPassed) {
    ControllerConfig config;
    config.busyPolls = 5;  // not counted once a programming time is given
    // Busy from 1000 until 1000 + 250 = 1250: still 1 at 1249 and 2 at 1250, however many reads
    // come between.
    config.pageProgramMs = 250;
    FirmwareModel model(config);
    simtest::FeatureHost host(model);
    ASSERT_TRUE(model.OnBus(1000));
    ASSERT_TRUE(host.SetPage(0));
    const struct {
        std::uint64_t at;
        int status;
    } reads[] = {{1000, 1}, {1100, 1}, {1249, 1}, {1250, 2}, {1400, 2}};
    for (const auto& read : reads) {
        ASSERT_TRUE(model.OnBus(read.at));
        EXPECT_EQ(host.Status(), read.status) << "at " << read.at;
    }

    ASSERT_TRUE(host.SetPage(1));
    EXPECT_EQ(host.Status(), 1);
    ASSERT_TRUE(host.SetMode(5));  // in the running firmware: a restart
    // After reenumerateMs the status is idle although page 1 had only just started programming.
    ASSERT_TRUE(model.OnBus(1400 + config.reenumerateMs));
    EXPECT_EQ(host.Status(), 2) << "a restart ends the programming it forgot";
}

// The operations a fault case can run; Open, Attributes, Block1Written, Pages and OnBusLater ask
// the model directly, the rest go through the host.
enum class Op {
    GetId,
    Status,
    WritePiece,
    SetPage,
    SetMode5,
    Open,
    Attributes,
    ReadBlock,
    WriteBlock,
    Block1Written,
    Pages,
    OnBusLater
};

struct Step {
    Op op;
    int expect;  // 1 / 0 for success; a status value, or -1 when the read fails; a count for Pages
};

struct FaultCase {
    const char* name;
    HostKind host;
    std::vector<Fault> faults;
    std::vector<Step> steps;
};

class ModelFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(ModelFaults, HitTheRightTransfers) {
    const FaultCase& c = GetParam();
    ControllerConfig config;
    // The route follows the host kind, so each host speaks to a model of its own route.
    config.route = c.host == HostKind::Vendor         ? Route::DriverVendor
                   : c.host == HostKind::ClassRequest ? Route::DriverHid
                                                      : Route::Hid;
    // No busy reads after SetPage, so any status of 1 in a case comes from a fault.
    config.busyPolls = 0;
    config.block1 = Pattern1();
    config.faults = c.faults;
    FirmwareModel model(config);
    auto host = simtest::MakeHost(c.host, model);
    const Bytes piece(64, 0x5A);
    const Bytes newBlock(26, 0x77);

    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        // -2 matches no expected value, so a step that leaves it unset fails.
        int got = -2;
        switch (step.op) {
            case Op::GetId: got = host->GetId().has_value(); break;
            case Op::Status: {
                const auto status = host->Status();
                got = status ? *status : -1;
                break;
            }
            case Op::WritePiece: got = host->WritePiece(piece, 0); break;
            case Op::SetPage: got = host->SetPage(0); break;
            case Op::SetMode5: got = host->SetMode(5); break;
            case Op::Open: got = model.Open(); break;
            case Op::Attributes: got = model.Attributes().has_value(); break;
            case Op::ReadBlock: got = host->ReadBlock(1, 26).has_value(); break;
            case Op::WriteBlock: got = host->WriteBlock(1, newBlock); break;
            case Op::Block1Written:
                got = std::equal(newBlock.begin(), newBlock.end(), model.SettingsBlock1().begin());
                break;
            case Op::Pages: got = static_cast<int>(model.PagesProgrammed()); break;
            // 1,000,000,000 ms is far past any re-enumeration, so a model still off the bus then
            // never comes back.
            case Op::OnBusLater: got = model.OnBus(1'000'000'000); break;
        }
        EXPECT_EQ(got, step.expect) << "step " << i;
    }
}

// As the cases show, a fault starts at the `occurrence`-th transfer of its command, counted from
// 1, and hits `times` of them in a row: occurrence 2, times 2 makes the second and third GetId
// fail and the fourth succeed.
Fault F(FaultCommand command, std::uint32_t occurrence, std::uint32_t times, FaultEffect effect) {
    return Fault{command, occurrence, times, effect};
}

// A Busy fault on SetPage keeps every status at 1 until the next command, a WritePiece here; Zero
// with times 2 gives status 0 after the first two SetPages; on the vendor route each accepted
// piece is a page, so two of three count; the second Attributes call fails as the second identity
// read.
const FaultCase FaultCases[] = {
    {"GetIdFailsTwiceFromTheSecond",
     HostKind::Feature,
     {F(FaultCommand::GetId, 2, 2, FaultEffect::Fail)},
     {{Op::GetId, 1}, {Op::GetId, 0}, {Op::GetId, 0}, {Op::GetId, 1}}},
    {"StatusZeroOnce",
     HostKind::Feature,
     {F(FaultCommand::GetStatus, 1, 1, FaultEffect::Zero)},
     {{Op::Status, 0}, {Op::Status, 2}}},
    {"StatusBusyThreeInARow",
     HostKind::ClassRequest,
     {F(FaultCommand::GetStatus, 2, 3, FaultEffect::Busy)},
     {{Op::Status, 2}, {Op::Status, 1}, {Op::Status, 1}, {Op::Status, 1}, {Op::Status, 2}}},
    {"StatusFails",
     HostKind::Vendor,
     {F(FaultCommand::GetStatus, 1, 1, FaultEffect::Fail)},
     {{Op::Status, -1}, {Op::Status, 2}}},
    {"BusyAfterSetPageUntilTheNextCommand",
     HostKind::Feature,
     {F(FaultCommand::SetPage, 1, 1, FaultEffect::Busy)},
     {{Op::WritePiece, 1},
      {Op::SetPage, 1},
      {Op::Status, 1},
      {Op::Status, 1},
      {Op::Status, 1},
      {Op::WritePiece, 1},
      {Op::Status, 2},
      {Op::SetPage, 1},
      {Op::Status, 2},
      {Op::Pages, 2}}},
    {"ZeroAfterTwoSetPages",
     HostKind::Feature,
     {F(FaultCommand::SetPage, 1, 2, FaultEffect::Zero)},
     {{Op::SetPage, 1},
      {Op::Status, 0},
      {Op::Status, 0},
      {Op::SetPage, 1},
      {Op::Status, 0},
      {Op::SetPage, 1},
      {Op::Status, 2}}},
    {"FailedSetPageProgramsNothing",
     HostKind::Feature,
     {F(FaultCommand::SetPage, 1, 1, FaultEffect::Fail)},
     {{Op::WritePiece, 1}, {Op::SetPage, 0}, {Op::Pages, 0}, {Op::SetPage, 1}, {Op::Pages, 1}}},
    {"VendorPageWriteFailsOnce",
     HostKind::Vendor,
     {F(FaultCommand::WritePage, 2, 1, FaultEffect::Fail)},
     {{Op::WritePiece, 1}, {Op::WritePiece, 0}, {Op::WritePiece, 1}, {Op::Pages, 2}}},
    // The block request is no ReadBlock transfer: the second ReadBlock is the second data read.
    {"ReadBlockCountsDataReadsOnly",
     HostKind::Feature,
     {F(FaultCommand::ReadBlock, 2, 1, FaultEffect::Fail)},
     {{Op::ReadBlock, 1}, {Op::ReadBlock, 0}, {Op::ReadBlock, 1}}},
    {"FailedWriteBlockKeepsTheBlock",
     HostKind::ClassRequest,
     {F(FaultCommand::WriteBlock, 1, 1, FaultEffect::Fail)},
     {{Op::WriteBlock, 0}, {Op::Block1Written, 0}, {Op::WriteBlock, 1}, {Op::Block1Written, 1}}},
    {"SetModeVanishesForGood",
     HostKind::Feature,
     {F(FaultCommand::SetMode, 1, 1, FaultEffect::Vanish)},
     {{Op::SetMode5, 0}, {Op::OnBusLater, 0}}},
    {"StatusReadVanishes",
     HostKind::Vendor,
     {F(FaultCommand::GetStatus, 1, 1, FaultEffect::Vanish)},
     {{Op::Status, -1}, {Op::OnBusLater, 0}}},
    {"OpenAndIdentityFailByOccurrence",
     HostKind::Feature,
     {F(FaultCommand::Open, 1, 1, FaultEffect::Fail), F(FaultCommand::GetIdentity, 2, 1, FaultEffect::Fail)},
     {{Op::Open, 0}, {Op::Open, 1}, {Op::Attributes, 1}, {Op::Attributes, 0}, {Op::Attributes, 1}}},
};
// Names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Cases, ModelFaults, testing::ValuesIn(FaultCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
