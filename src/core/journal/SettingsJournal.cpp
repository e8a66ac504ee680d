/*
 * Keeps the journal entries in memory: they are read once from the store on the first Find, Put or
 * Remove, and written back whole after each change. Entries are keyed by port, and an empty
 * journal is saved by removing the file. A file that cannot be read or is damaged is reported
 * through warn, and a damaged one is set aside.
 */
#include "journal/SettingsJournal.h"

#include <algorithm>

SettingsJournal::SettingsJournal(ZQ_StateStore* store, Warn warn) : store_(store), warn_(std::move(warn)) {}

void SettingsJournal::Load() {
    // loaded_ is set before reading, so a failed or damaged read is never retried and the object
    // carries on with no entries.
    if (loaded_) return;
    loaded_ = true;
    if (!store_) return;
    const StateRead read = store_->Read();
    if (read.status == StateRead::Status::Absent) return;
    if (read.status == StateRead::Status::Failed) {
        warn_("settings journal " + store_->Where() + ": cannot read it: " + read.error);
        return;
    }
    JournalParse parsed = ParseJournal(read.text);
    if (parsed.entries) {
        entries_ = std::move(*parsed.entries);
        return;
    }
    std::string movedTo, error;
    // Setting the damaged file aside moves it, so the next Save writes a fresh file instead of
    // overwriting the damaged text.
    if (store_->SetAside(movedTo, error)) {
        warn_("settings journal " + store_->Where() + " is damaged (" + parsed.error + "); set aside as " + movedTo);
    } else {
        warn_("settings journal " + store_->Where() + " is damaged (" + parsed.error +
              ") and cannot be set aside: " + error);
    }
}

bool SettingsJournal::Save() {
    if (!store_) return true;
    std::string error;
    // With no entries the file is removed rather than left holding only the header.
    const bool saved = entries_.empty() ? store_->Remove(error) : store_->Write(SerializeJournal(entries_), error);
    if (!saved) warn_("settings journal " + store_->Where() + ": cannot write it: " + error);
    return saved;
}

std::optional<SettingsEntry> SettingsJournal::Find(std::string_view port) {
    if (port.empty()) return std::nullopt;
    Load();
    for (const SettingsEntry& entry : entries_) {
        if (entry.port == port) return entry;
    }
    return std::nullopt;
}

bool SettingsJournal::Put(const SettingsEntry& entry) {
    // An empty port is refused before loading, so no entry without a port is ever stored.
    if (entry.port.empty()) return false;
    Load();
    const auto same = [&](const SettingsEntry& other) { return other.port == entry.port; };
    const auto found = std::find_if(entries_.begin(), entries_.end(), same);
    if (found != entries_.end()) {
        *found = entry;
    } else {
        // A new port beyond MaxJournalEntries is refused, since ParseJournal would reject the
        // journal written with it; replacing an existing port's entry is still allowed.
        if (entries_.size() == MaxJournalEntries) {
            warn_("settings journal " + (store_ ? store_->Where() : std::string("(memory)")) + " is full");
            return false;
        }
        entries_.push_back(entry);
    }
    return Save();
}

void SettingsJournal::Remove(std::string_view port) {
    Load();
    const auto removed = std::erase_if(entries_, [&](const SettingsEntry& entry) { return entry.port == port; });
    // Saves only when an entry was actually dropped, so removing an unknown port never touches the
    // store.
    if (removed != 0) Save();
}
