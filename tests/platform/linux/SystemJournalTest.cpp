// The run's entries for the system journal: which controllers get one, the
// fields each carries and how their values read, and the sending.

#include "linux/SystemJournal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace {

using Fields = std::map<std::string, std::string>;

// The two message ids copied into strings, so the expected maps can hold them as values.
const std::string ControllerId(ControllerUpdateMessageId);
const std::string RunId(RunMessageId);

// The entry as a map; a field named twice fails the test.
Fields AsMap(const JournalEntry& entry) {
    // A map drops field order, so only names and values are compared here; on a duplicate name
    // emplace keeps the first value and the EXPECT fails.
    Fields fields;
    for (const JournalField& field : entry) {
        EXPECT_TRUE(fields.emplace(field.name, field.value).second) << "field named twice: " << field.name;
    }
    return fields;
}

// 0x0107 is the version every updated controller below ends on; the case with nothing known passes
// 0xFFFF and clears the digest.
PayloadRecord Payload(std::uint16_t version = 0x0107) {
    return PayloadRecord{.source = "embedded",
                         .sourceProductId = 0x053F,
                         .targetProductId = 0x053F,
                         .version = version,
                         .size = 6144,
                         .sha256 = "5f3c0d9be7a1d44a0c2b6e8f3a9d7c1e2b4f6a8c0e2d4f6a8b0c2e4f6a8b0c2e"};
}

// An identity on the hid route outside its bootloader; an empty port means no port is known, and a
// null version means none was read.
ControllerIdentity Hid(std::string address, std::string port, std::uint16_t product,
                       std::optional<std::uint16_t> version) {
    return ControllerIdentity{.route = "hid",
                              .address = std::move(address),
                              .portPath = std::move(port),
                              .productId = product,
                              .firmwareVersion = version,
                              .inBootloader = false};
}

// Success through the bootloader with settings restored; 12345 ms reads as ZQ_SECONDS 12.345 in
// the expected entry.
ControllerRecord ThroughBootloader() {
    return ControllerRecord{.before = Hid("/dev/hidraw3", "1-2", 0x053F, 0x0105),
                            .productAfter = 0x053F,
                            .versionAfter = 0x0107,
                            .plan = UpdatePlan::ThroughBootloader,
                            .reason = {},
                            .consent = Consent::Automatic,
                            .written = true,
                            .settingsRestored = true,
                            .result = ResultCode::Success,
                            .milliseconds = 12345};
}

// Driver route with no port and no settings restored; its expected entry has no ZQ_PORT and no
// ZQ_SETTINGS_RESTORED, 7 ms reads 0.007, and 0x0a2b and 0x00fe read as 0x0A2B and 0x00FE.
ControllerRecord InPlace() {
    return ControllerRecord{.before = ControllerIdentity{.route = "driver",
                                                         .address = "2",
                                                         .portPath = "",
                                                         .productId = 0x0a2b,
                                                         .firmwareVersion = 0x00fe,
                                                         .inBootloader = false},
                            .productAfter = 0x0a2b,
                            .versionAfter = 0x01ab,
                            .plan = UpdatePlan::InPlace,
                            .reason = {},
                            .consent = Consent::Forced,
                            .written = true,
                            .settingsRestored = false,
                            .result = ResultCode::Success,
                            .milliseconds = 7};
}

// Cut off halfway through the download: left in its bootloader, not read back.
ControllerRecord FailedMidDownload() {
    // Its expected entry shows SetPageFailed as 0x800203EC with exit status 1004, and 61000 ms as
    // 61.000; with nothing read back there is no ZQ_PRODUCT_AFTER or ZQ_VERSION_AFTER.
    return ControllerRecord{.before = Hid("/dev/hidraw0", "3-1.4", 0x053F, 0x0105),
                            .productAfter = std::nullopt,
                            .versionAfter = std::nullopt,
                            .plan = UpdatePlan::ThroughBootloader,
                            .reason = {},
                            .consent = Consent::Automatic,
                            .written = true,
                            .settingsRestored = false,
                            .result = ResultCode::SetPageFailed,
                            .milliseconds = 61000};
}

// Asked and declined, nothing written: its run has no controller entry, yet the run still counts
// it as found.
ControllerRecord Declined() {
    return ControllerRecord{.before = Hid("/dev/hidraw1", "1-3", 0x053F, 0x0107),
                            .productAfter = std::nullopt,
                            .versionAfter = std::nullopt,
                            .plan = UpdatePlan::Ask,
                            .reason = {},
                            .consent = Consent::Declined,
                            .written = false,
                            .settingsRestored = false,
                            .result = ResultCode::Success,
                            .milliseconds = 2100};
}

// It never answered Get ID: no version, nothing planned, and no port known.
ControllerRecord Silent() {
    // The empty port drops ZQ_PORT, so the message names it only by route and address; plan None
    // drops ZQ_METHOD and the "updating through" words.
    return ControllerRecord{.before = Hid("/dev/hidraw5", "", 0x053F, std::nullopt),
                            .productAfter = std::nullopt,
                            .versionAfter = std::nullopt,
                            .plan = UpdatePlan::None,
                            .reason = {},
                            .consent = Consent::NotAsked,
                            .written = false,
                            .settingsRestored = false,
                            .result = ResultCode::GetIdFailed,
                            .milliseconds = 1500};
}

// The exit status comes from MapExitStatus, so each case's ZQ_EXIT_STATUS follows its result code,
// for example 0 for Success and 1004 for SetPageFailed.
RunRecord UpdateRun(std::vector<ControllerRecord> controllers, ResultCode result,
                    std::optional<PayloadRecord> payload) {
    return RunRecord{.mode = RunMode::Update,
                     .programVersion = "1.4.0",
                     .payload = std::move(payload),
                     .controllers = std::move(controllers),
                     .result = result,
                     .exitStatus = MapExitStatus(result)};
}

// One record and every entry it must produce, in order; an empty list means nothing is sent.
struct Case {
    const char* name;
    RunRecord record;
    std::vector<Fields> entries;  // every field of every entry, in order
};

std::vector<Case> Cases() {
    // Shared by the single bootloader case and the several-controller case, where it must come out
    // unchanged.
    const Fields bootloaderEntry{
        {"MESSAGE", "controller 1-2 (hid /dev/hidraw3) updated from 0x0105 to 0x0107 through the bootloader"},
        {"MESSAGE_ID", ControllerId},
        {"PRIORITY", "6"},
        {"SYSLOG_IDENTIFIER", "zq_uefi_capsule"},
        {"ZQ_ROUTE", "hid"},
        {"ZQ_ADDRESS", "/dev/hidraw3"},
        {"ZQ_PORT", "1-2"},
        {"ZQ_PRODUCT", "0x053F"},
        {"ZQ_VERSION_BEFORE", "0x0105"},
        {"ZQ_PRODUCT_AFTER", "0x053F"},
        {"ZQ_VERSION_AFTER", "0x0107"},
        {"ZQ_METHOD", "bootloader"},
        {"ZQ_RESULT_CODE", "0x00000000"},
        {"ZQ_EXIT_STATUS", "0"},
        {"ZQ_SETTINGS_RESTORED", "yes"},
        {"ZQ_SECONDS", "12.345"},
    };
    // A failure has PRIORITY 3 instead of 6; with the bootloader as method, ZQ_SETTINGS_RESTORED
    // still appears, as "no".
    const Fields failedEntry{
        {"MESSAGE",
         "controller 3-1.4 (hid /dev/hidraw0) failed updating through the bootloader: 0x800203EC (exit status 1004)"},
        {"MESSAGE_ID", ControllerId},
        {"PRIORITY", "3"},
        {"SYSLOG_IDENTIFIER", "zq_uefi_capsule"},
        {"ZQ_ROUTE", "hid"},
        {"ZQ_ADDRESS", "/dev/hidraw0"},
        {"ZQ_PORT", "3-1.4"},
        {"ZQ_PRODUCT", "0x053F"},
        {"ZQ_VERSION_BEFORE", "0x0105"},
        {"ZQ_METHOD", "bootloader"},
        {"ZQ_RESULT_CODE", "0x800203EC"},
        {"ZQ_EXIT_STATUS", "1004"},
        {"ZQ_SETTINGS_RESTORED", "no"},
        {"ZQ_SECONDS", "61.000"},
    };
    // Across the cases that share Payload(), the run entry differs only in message, priority,
    // controller count, exit status and result code.
    auto runEntry = [](const std::string& message, const char* priority, const char* controllers,
                       const char* exitStatus, const char* resultCode) {
        return Fields{
            {"MESSAGE", message},
            {"MESSAGE_ID", RunId},
            {"PRIORITY", priority},
            {"SYSLOG_IDENTIFIER", "zq_uefi_capsule"},
            {"ZQ_PAYLOAD_VERSION", "0x0107"},
            {"ZQ_PAYLOAD_SHA256", "5f3c0d9be7a1d44a0c2b6e8f3a9d7c1e2b4f6a8c0e2d4f6a8b0c2e4f6a8b0c2e"},
            {"ZQ_CONTROLLERS", controllers},
            {"ZQ_EXIT_STATUS", exitStatus},
            {"ZQ_RESULT_CODE", resultCode},
        };
    };

    std::vector<Case> cases;
    cases.push_back(
        {"updated through the bootloader",
         UpdateRun({ThroughBootloader()}, ResultCode::Success, Payload()),
         {bootloaderEntry, runEntry("update run with payload 0x0107 succeeded (exit status 0); 1 controller found, 1 "
                                    "updated, 0 failed",
                                    "6", "1", "0", "0x00000000")}});
    // No port known: no ZQ_PORT, and the name goes by route and address. No
    // settings are carried in place: no ZQ_SETTINGS_RESTORED.
    cases.push_back({"updated in place",
                     UpdateRun({InPlace()}, ResultCode::Success, Payload()),
                     {{
                          {"MESSAGE", "controller (driver 2) updated from 0x00FE to 0x01AB in place"},
                          {"MESSAGE_ID", ControllerId},
                          {"PRIORITY", "6"},
                          {"SYSLOG_IDENTIFIER", "zq_uefi_capsule"},
                          {"ZQ_ROUTE", "driver"},
                          {"ZQ_ADDRESS", "2"},
                          {"ZQ_PRODUCT", "0x0A2B"},
                          {"ZQ_VERSION_BEFORE", "0x00FE"},
                          {"ZQ_PRODUCT_AFTER", "0x0A2B"},
                          {"ZQ_VERSION_AFTER", "0x01AB"},
                          {"ZQ_METHOD", "in-place"},
                          {"ZQ_RESULT_CODE", "0x00000000"},
                          {"ZQ_EXIT_STATUS", "0"},
                          {"ZQ_SECONDS", "0.007"},
                      },
                      runEntry("update run with payload 0x0107 succeeded (exit status 0); 1 controller found, 1 "
                               "updated, 0 failed",
                               "6", "1", "0", "0x00000000")}});
    // Left in its bootloader by an earlier run: no version before, and back under another product.
    ControllerRecord resumed = ThroughBootloader();
    // Starting in the bootloader under product 0x0502 with no version read: the expected message
    // drops "from", names both products, and ZQ_VERSION_BEFORE goes while ZQ_PRODUCT shows 0x0502.
    resumed.before.productId = 0x0502;
    resumed.before.firmwareVersion.reset();
    resumed.before.inBootloader = true;
    Fields resumedEntry = bootloaderEntry;
    resumedEntry["MESSAGE"] =
        "controller 1-2 (hid /dev/hidraw3) updated to 0x0107 through the bootloader, product 0x0502 now 0x053F";
    resumedEntry["ZQ_PRODUCT"] = "0x0502";
    resumedEntry.erase("ZQ_VERSION_BEFORE");
    cases.push_back({"finished from the bootloader",
                     UpdateRun({resumed}, ResultCode::Success, Payload()),
                     {resumedEntry, runEntry("update run with payload 0x0107 succeeded (exit status 0); 1 controller "
                                             "found, 1 updated, 0 failed",
                                             "6", "1", "0", "0x00000000")}});
    cases.push_back({"failed mid-download",
                     UpdateRun({FailedMidDownload()}, ResultCode::SetPageFailed, Payload()),
                     {failedEntry, runEntry("update run with payload 0x0107 failed: 0x800203EC (exit status 1004); 1 "
                                            "controller found, 0 updated, 1 failed",
                                            "3", "1", "1004", "0x800203EC")}});
    // A declined controller counts as found but neither updated nor failed, and the run still
    // succeeds with "0 updated, 0 failed".
    cases.push_back({"declined",
                     UpdateRun({Declined()}, ResultCode::Success, Payload()),
                     {runEntry("update run with payload 0x0107 succeeded (exit status 0); 1 controller found, 0 "
                               "updated, 0 failed",
                               "6", "1", "0", "0x00000000")}});
    // With no controller, "no controller found" replaces the three counts and ZQ_CONTROLLERS is 0.
    cases.push_back({"no controller",
                     UpdateRun({}, ResultCode::ControllerNotFound, Payload()),
                     {runEntry("update run with payload 0x0107 failed: 0x800203E8 (exit status 1000); no controller "
                               "found",
                               "3", "0", "1000", "0x800203E8")}});
    // Only the updated and the failed ones have entries, in the run's order;
    // the run counts every controller found.
    cases.push_back({"several controllers",
                     UpdateRun({Declined(), FailedMidDownload(), Declined(), ThroughBootloader()},
                               ResultCode::SetPageFailed, Payload()),
                     {failedEntry, bootloaderEntry,
                      runEntry("update run with payload 0x0107 failed: 0x800203EC (exit status 1004); 4 controllers "
                               "found, 1 updated, 1 failed",
                               "3", "4", "1004", "0x800203EC")}});
    // Unknown values are left out: the version before, the method (nothing was
    // planned), the payload's digest.
    RunRecord silent = UpdateRun({Silent()}, ResultCode::GetIdFailed, Payload(0xFFFF));
    // Clearing the digest drops ZQ_PAYLOAD_SHA256 from the run entry, while the 0xFFFF version is
    // still written.
    silent.payload->sha256.clear();
    cases.push_back({"nothing known of a controller",
                     std::move(silent),
                     {{
                          {"MESSAGE", "controller (hid /dev/hidraw5) failed: 0x800203EA (exit status 1002)"},
                          {"MESSAGE_ID", ControllerId},
                          {"PRIORITY", "3"},
                          {"SYSLOG_IDENTIFIER", "zq_uefi_capsule"},
                          {"ZQ_ROUTE", "hid"},
                          {"ZQ_ADDRESS", "/dev/hidraw5"},
                          {"ZQ_PRODUCT", "0x053F"},
                          {"ZQ_RESULT_CODE", "0x800203EA"},
                          {"ZQ_EXIT_STATUS", "1002"},
                          {"ZQ_SECONDS", "1.500"},
                      },
                      {
                          {"MESSAGE",
                           "update run with payload 0xFFFF failed: 0x800203EA (exit status 1002); 1 "
                           "controller found, 0 updated, 1 failed"},
                          {"MESSAGE_ID", RunId},
                          {"PRIORITY", "3"},
                          {"SYSLOG_IDENTIFIER", "zq_uefi_capsule"},
                          {"ZQ_PAYLOAD_VERSION", "0xFFFF"},
                          {"ZQ_CONTROLLERS", "1"},
                          {"ZQ_EXIT_STATUS", "1002"},
                          {"ZQ_RESULT_CODE", "0x800203EA"},
                      }}});
    // A payload file that could not be loaded ends the run before any search.
    cases.push_back({"payload file not loaded",
                     UpdateRun({}, ResultCode::FileOpenFailed, std::nullopt),
                     {{
                         {"MESSAGE", "update run failed: 0x800003E9 (exit status 1009); no payload loaded"},
                         {"MESSAGE_ID", RunId},
                         {"PRIORITY", "3"},
                         {"SYSLOG_IDENTIFIER", "zq_uefi_capsule"},
                         {"ZQ_CONTROLLERS", "0"},
                         {"ZQ_EXIT_STATUS", "1009"},
                         {"ZQ_RESULT_CODE", "0x800003E9"},
                     }}});
    // Nothing was tried: help, the version, the payload's information, or no payload at all.
    cases.push_back({"nothing tried", UpdateRun({}, ResultCode::Success, std::nullopt), {}});
    // A listing or a check gives no entries even with a controller updated or failed: of the shown
    // modes, only Update is journaled.
    RunRecord listing = UpdateRun({ThroughBootloader()}, ResultCode::Success, Payload());
    listing.mode = RunMode::List;
    cases.push_back({"a listing", std::move(listing), {}});
    RunRecord check = UpdateRun({FailedMidDownload()}, ResultCode::SetPageFailed, Payload());
    check.mode = RunMode::Check;
    cases.push_back({"a check", std::move(check), {}});
    return cases;
}

TEST(SystemJournal, EntriesOfARun) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<JournalEntry> entries = JournalEntries(c.record);
        // The count is asserted first, so a case that expects none must get none and the loop
        // never indexes past the end.
        ASSERT_EQ(entries.size(), c.entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE("entry " + std::to_string(i));
            EXPECT_EQ(AsMap(entries[i]), c.entries[i]);
            // journalctl shows MESSAGE first when the entry starts with it.
            EXPECT_EQ(entries[i].front().name, "MESSAGE");
        }
    }
}

// Each id must be 32 lower-case hex digits, the form of a 128-bit id.
TEST(SystemJournal, MessageIdsAreFixed128BitIds) {
    for (const std::string_view id : {ControllerUpdateMessageId, RunMessageId}) {
        EXPECT_EQ(id.size(), 32u) << id;
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string_view::npos) << id;
    }
    EXPECT_NE(ControllerUpdateMessageId, RunMessageId);
}

TEST(SystemJournal, SimulatedRunsOnlyWhenAskedFor) {
    struct WantedCase {
        bool simulated;
        const char* setting;  // ZQ_SIM_JOURNAL; null: unset
        bool wanted;
    };
    // A real run is journaled whatever the setting, even "0"; a simulated run only when the value
    // is exactly "1", so "", "0", "yes" and "11" leave it off.
    const WantedCase cases[] = {
        {false, nullptr, true}, {false, "0", true}, {true, nullptr, false}, {true, "1", true},
        {true, "0", false},     {true, "", false},  {true, "yes", false},   {true, "11", false},
    };
    for (const WantedCase& c : cases) {
        SCOPED_TRACE(std::string(c.simulated ? "simulated" : "real") +
                     ", ZQ_SIM_JOURNAL=" + (c.setting ? c.setting : "(unset)"));
        // Answers only ZQ_SIM_JOURNAL; null stands for unset.
        const EnvironmentValue environment = [&](const char* name) -> const char* {
            return std::string(name) == "ZQ_SIM_JOURNAL" ? c.setting : nullptr;
        };
        EXPECT_EQ(JournalWanted(c.simulated, environment), c.wanted);
    }
}

// What the journal receives: one "NAME=value" vector per entry. When it
// refuses one (it isn't there), nothing more is sent and nothing is said.
TEST(SystemJournal, SendsEachEntryAsNameValuePairsUntilRefused) {
    // The failed controller, the bootloader one, then the run: three entries, in that order.
    const std::vector<JournalEntry> entries =
        JournalEntries(UpdateRun({FailedMidDownload(), ThroughBootloader()}, ResultCode::SetPageFailed, Payload()));
    ASSERT_EQ(entries.size(), 3u);

    std::vector<std::vector<std::string>> received;
    int accept = 3;
    // Keeps each call's iovecs as "NAME=value" strings and returns 0 while accept lasts, then
    // -ECONNREFUSED.
    const JournalSend send = [&](const struct iovec* fields, int count) {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i)
            lines.emplace_back(static_cast<const char*>(fields[i].iov_base), fields[i].iov_len);
        received.push_back(std::move(lines));
        // Post-decrement: with accept 3 the first three calls succeed, with 1 only the first, with
        // 0 none.
        return accept-- > 0 ? 0 : -ECONNREFUSED;
    };

    // The result is the number of entries accepted; all three were.
    EXPECT_EQ(SendJournalEntries(entries, send), 3);
    ASSERT_EQ(received.size(), 3u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(received[i].size(), entries[i].size());
        for (std::size_t j = 0; j < entries[i].size(); ++j) {
            EXPECT_EQ(received[i][j], entries[i][j].name + "=" + entries[i][j].value);
        }
    }
    // The first vector sent is the failed controller's MESSAGE line, exactly as built.
    EXPECT_EQ(received[0][0],
              "MESSAGE=controller 3-1.4 (hid /dev/hidraw0) failed updating through the bootloader: 0x800203EC (exit "
              "status 1004)");

    received.clear();
    accept = 1;
    // One accepted, then the second call refused: two calls, none after the refusal, and a result
    // of 1.
    EXPECT_EQ(SendJournalEntries(entries, send), 1);
    EXPECT_EQ(received.size(), 2u);

    received.clear();
    accept = 0;
    // Refused at once: a single attempt, nothing accepted, and no further calls.
    EXPECT_EQ(SendJournalEntries(entries, send), 0);
    EXPECT_EQ(received.size(), 1u);
}

}  // namespace
