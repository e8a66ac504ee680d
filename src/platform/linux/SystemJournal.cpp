/*
 * Turns a finished update run's record into systemd journal entries and sends them. JournalEntries
 * builds one entry for each controller that was written to or failed, then one for the whole run.
 * JournalRun sends these unless the run is simulated and ZQ_SIM_JOURNAL is not "1". Each entry
 * begins with MESSAGE, then MESSAGE_ID, PRIORITY and SYSLOG_IDENTIFIER, then its ZQ_ fields.
 * libsystemd is opened only when there are entries, and sending stops at the first refusal.
 */
#include "linux/SystemJournal.h"

#include "linux/LazySymbol.h"
#include "report/RecordWords.h"

// The source position of the call would only name this file.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Syslog levels as the journal's PRIORITY field takes them: 6 is informational, 3 is error.
constexpr const char* PriorityInfo = "6";
constexpr const char* PriorityError = "3";

// 1234 ms gives "1.234"; %03llu keeps the zeros, so 5 ms gives "0.005".
std::string Seconds(std::uint64_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(milliseconds / 1000),
                  static_cast<unsigned long long>(milliseconds % 1000));
    return text;
}

// 1 gives "1 controller"; 0 and 2 give "0 controllers" and "2 controllers".
std::string Counted(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// "0x800203EC (exit status 1004)"
std::string Outcome(ResultCode code, int exitStatus) {
    return HexCode(code) + " (exit status " + std::to_string(exitStatus) + ")";
}

// Only these two plans write firmware; under any other plan the controller was left as it was.
bool Written(UpdatePlan plan) { return plan == UpdatePlan::InPlace || plan == UpdatePlan::ThroughBootloader; }

// Updated, or tried and failed. A controller the user declined, or one already
// current, had nothing done to it and has no entry of its own (the run's entry
// counts it among those found).
bool UpdatedOrFailed(const ControllerRecord& controller) {
    return Written(controller.plan) || Failed(controller.result);
}

class EntryBuilder {
public:
    EntryBuilder(std::string_view messageId, bool failed) {
        Add("MESSAGE_ID", std::string(messageId));
        Add("PRIORITY", failed ? PriorityError : PriorityInfo);
        Add("SYSLOG_IDENTIFIER", std::string(JournalIdentifier));
    }
    // Fields whose value is not known are left out.
    void Add(const char* name, std::string value) {
        // Empty strings are dropped, so a missing route, address or port leaves no field.
        if (!value.empty()) entry_.push_back({name, std::move(value)});
    }
    void Add(const char* name, std::optional<std::uint16_t> value) {
        if (value) Add(name, HexWord(*value));
    }
    JournalEntry Done(std::string message) {
        // MESSAGE goes first, ahead of the three fields the constructor added.
        entry_.insert(entry_.begin(), {"MESSAGE", std::move(message)});
        // entry_ is moved out, so a builder yields its entry once.
        return std::move(entry_);
    }

private:
    JournalEntry entry_;
};

// "controller 1-2 (hid /dev/hidraw3)", or without the port when the channel cannot tell it.
std::string ControllerName(const ControllerIdentity& identity) {
    std::string name = "controller";
    // With no port, route or address the name is just "controller".
    if (!identity.portPath.empty()) name += " " + identity.portPath;
    std::string where = identity.route;
    if (!identity.address.empty()) where += (where.empty() ? "" : " ") + identity.address;
    if (!where.empty()) name += " (" + where + ")";
    return name;
}

std::string ControllerMessage(const ControllerRecord& controller) {
    std::string text = ControllerName(controller.before);
    const bool through = controller.plan == UpdatePlan::ThroughBootloader;
    // A failure names the method only when firmware was to be written; otherwise it says just
    // "failed".
    if (Failed(controller.result)) {
        if (Written(controller.plan))
            text += through ? " failed updating through the bootloader" : " failed updating in place";
        else
            text += " failed";
        return text + ": " + Outcome(controller.result, MapExitStatus(controller.result));
    }
    text += " updated";
    // Each version appears only when the record has it.
    if (controller.before.firmwareVersion) text += " from " + HexWord(*controller.before.firmwareVersion);
    if (controller.versionAfter) text += " to " + HexWord(*controller.versionAfter);
    text += through ? " through the bootloader" : " in place";
    // A product change is mentioned only when the product after is known and differs from the one
    // before.
    if (controller.productAfter && *controller.productAfter != controller.before.productId) {
        text += ", product " + HexWord(controller.before.productId) + " now " + HexWord(*controller.productAfter);
    }
    return text;
}

JournalEntry ControllerEntry(const ControllerRecord& controller) {
    EntryBuilder entry(ControllerUpdateMessageId, Failed(controller.result));
    const ControllerIdentity& before = controller.before;
    entry.Add("ZQ_ROUTE", before.route);
    entry.Add("ZQ_ADDRESS", before.address);
    entry.Add("ZQ_PORT", before.portPath);
    entry.Add("ZQ_PRODUCT", HexWord(before.productId));
    entry.Add("ZQ_VERSION_BEFORE", before.firmwareVersion);
    entry.Add("ZQ_PRODUCT_AFTER", controller.productAfter);
    entry.Add("ZQ_VERSION_AFTER", controller.versionAfter);
    // ZQ_METHOD only for a written plan; a controller that failed with nothing to write has no
    // method.
    if (Written(controller.plan)) {
        entry.Add("ZQ_METHOD", controller.plan == UpdatePlan::ThroughBootloader ? "bootloader" : "in-place");
    }
    entry.Add("ZQ_RESULT_CODE", HexCode(controller.result));
    entry.Add("ZQ_EXIT_STATUS", std::to_string(MapExitStatus(controller.result)));
    // Settings are carried over only through the bootloader: in place there is nothing to say.
    if (controller.plan == UpdatePlan::ThroughBootloader) {
        entry.Add("ZQ_SETTINGS_RESTORED", controller.settingsRestored ? "yes" : "no");
    }
    entry.Add("ZQ_SECONDS", Seconds(controller.milliseconds));
    return entry.Done(ControllerMessage(controller));
}

JournalEntry RunEntry(const RunRecord& record) {
    std::size_t updated = 0;
    std::size_t failed = 0;
    for (const ControllerRecord& controller : record.controllers) {
        // Failures are counted first, so a written controller that failed counts as failed, not
        // updated.
        if (Failed(controller.result)) {
            ++failed;
        } else if (Written(controller.plan)) {
            ++updated;
        }
    }

    std::string message = "update run";
    if (record.payload) message += " with payload " + HexWord(record.payload->version);
    message += Failed(record.result) ? " failed: " + Outcome(record.result, record.exitStatus)
                                     : " succeeded (exit status " + std::to_string(record.exitStatus) + ")";
    // With no controllers, the tail says whether no payload was loaded or no controller was found.
    if (record.controllers.empty()) {
        message += record.payload ? "; no controller found" : "; no payload loaded";
    } else {
        message += "; " + Counted(record.controllers.size(), "controller") + " found, " + std::to_string(updated) +
                   " updated, " + std::to_string(failed) + " failed";
    }

    EntryBuilder entry(RunMessageId, Failed(record.result));
    if (record.payload) {
        entry.Add("ZQ_PAYLOAD_VERSION", HexWord(record.payload->version));
        entry.Add("ZQ_PAYLOAD_SHA256", record.payload->sha256);
    }
    entry.Add("ZQ_CONTROLLERS", std::to_string(record.controllers.size()));
    entry.Add("ZQ_EXIT_STATUS", std::to_string(record.exitStatus));
    entry.Add("ZQ_RESULT_CODE", HexCode(record.result));
    return entry.Done(std::move(message));
}

}  // namespace

std::vector<JournalEntry> JournalEntries(const RunRecord& record) {
    std::vector<JournalEntry> entries;
    if (record.mode != RunMode::Update) return entries;
    // A run with no payload that did not fail sends nothing; one that failed with no payload still
    // sends its run entry.
    if (!record.payload && !Failed(record.result)) return entries;
    for (const ControllerRecord& controller : record.controllers) {
        if (UpdatedOrFailed(controller)) entries.push_back(ControllerEntry(controller));
    }
    // The run entry always comes last, after any controller entries.
    entries.push_back(RunEntry(record));
    return entries;
}

bool JournalWanted(bool simulated, const EnvironmentValue& environment) {
    // A real run always journals; a simulated one only when ZQ_SIM_JOURNAL is exactly "1".
    if (!simulated) return true;
    const char* value = environment("ZQ_SIM_JOURNAL");
    return value && std::strcmp(value, "1") == 0;
}

int SendJournalEntries(const std::vector<JournalEntry>& entries, const JournalSend& send) {
    int sent = 0;
    for (const JournalEntry& entry : entries) {
        std::vector<std::string> lines;
        lines.reserve(entry.size());
        // Each field becomes one "NAME=value" iovec; lines keeps those strings alive while send
        // reads them.
        for (const JournalField& field : entry) lines.push_back(field.name + "=" + field.value);
        std::vector<struct iovec> fields(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            fields[i].iov_base = lines[i].data();
            fields[i].iov_len = lines[i].size();
        }
        // sd_journal_sendv passes over a missing socket as success; any other
        // refusal (ECONNREFUSED from a stale socket, ...) would meet the rest as well.
        if (send(fields.data(), static_cast<int>(fields.size())) < 0) break;
        // The count returned is the number of entries sent before the first refusal.
        ++sent;
    }
    return sent;
}

// libsystemd and what it pulls in (compression, crypto) are loaded only when
// a run has entries to send: no other run maps them.
int SendJournalEntries(const std::vector<JournalEntry>& entries) {
    // Without entries libsystemd is never opened.
    if (entries.empty()) return 0;
    // Static, so the lookup runs once per process, on the first call that has entries; a missing
    // library or symbol leaves it null, and every later call returns 0.
    static decltype(sd_journal_sendv)* const sendv =
        LazySymbol<decltype(sd_journal_sendv)>("libsystemd.so.0", "sd_journal_sendv");
    if (!sendv) return 0;
    return SendJournalEntries(entries, [](const struct iovec* fields, int count) { return sendv(fields, count); });
}

void JournalRun(const RunRecord& record, bool simulated, const EnvironmentValue& environment) {
    if (!JournalWanted(simulated, environment)) return;
    SendJournalEntries(JournalEntries(record));
}
