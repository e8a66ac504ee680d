#pragma once
// The run in the system journal: after an update run, one entry for each
// controller that was updated or failed, and one for the run, as structured
// fields (journalctl -o json MESSAGE_ID=... shows them). Where no journal
// runs (a container, a minimal system) nothing is sent and nothing is said.

#include "common/StateFolder.h"
#include "update/RunRecord.h"

#include <sys/uio.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The kinds of entry, one fixed id each: journalctl MESSAGE_ID=<id> finds them.
inline constexpr std::string_view ControllerUpdateMessageId = "67fc991e1fa1440e8c0b95ea1cb16a8b";
inline constexpr std::string_view RunMessageId = "9c793aafa8da404ebe1b5604e71b801e";

inline constexpr std::string_view JournalIdentifier = "zq_uefi_capsule";

struct JournalField {
    std::string name;
    std::string value;
};
using JournalEntry = std::vector<JournalField>;

// The entries of a run, the controllers' first and the run's last. None for
// a listing or a check, nor for a run that loaded no payload and did not fail
// (help, version, payload information, no payload to write).
std::vector<JournalEntry> JournalEntries(const RunRecord& record);

// Whether the run goes to the journal: a run on the computer's controllers
// always; a simulated one only when ZQ_SIM_JOURNAL=1, so that test runs and
// demonstrations stay out of the developer's journal.
bool JournalWanted(bool simulated, const EnvironmentValue& environment);

// Sends the entries one by one ("NAME=value" per field); stops at the first
// the journal refuses, as the rest would fare the same. Returns how many were
// not refused (sd_journal_sendv drops an entry silently when there is no
// journal socket at all). `send` has sd_journal_sendv's signature.
using JournalSend = std::function<int(const struct iovec* fields, int count)>;
int SendJournalEntries(const std::vector<JournalEntry>& entries, const JournalSend& send);
int SendJournalEntries(const std::vector<JournalEntry>& entries);

// After the run: its entries to the system journal, when it is wanted.
void JournalRun(const RunRecord& record, bool simulated, const EnvironmentValue& environment);
