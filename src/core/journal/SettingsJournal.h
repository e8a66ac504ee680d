#pragma once
// The settings journal: a controller's settings blocks 1 and 5, saved on disk
// before anything is written to it and kept until they are written back and
// read back equal. A run that finds an entry for a controller (its earlier
// update failed, or the restore did not complete) restores the entry's blocks
// instead of the defaults the controller now holds.
//
// A controller is known by its port path (where it is plugged in), which stays
// the same across the bootloader round trip. A controller whose port path the
// platform cannot tell gets no entry: an address may come back on another
// controller, and an entry must never reach another controller.
//
// The file is text, one entry a line after a header line:
//   zq-settings-journal 1
//   port=usb-0000:00:14.0-2/input0 product=0x053F version=0x0105 block1=<52 hex> block5=<8 hex>
// Bytes of the port outside printable ASCII, and '%', '=' and spaces, are
// written as %XX. Lines starting with '#' and empty lines are ignored.

#include "host/ZQ_StateStore.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t SettingsBlock1Size = 26;
inline constexpr std::size_t SettingsBlock5Size = 4;
// A journal larger than this is not ours (a real one holds a line per controller).
inline constexpr std::size_t MaxJournalBytes = 1u << 20;
inline constexpr std::size_t MaxJournalEntries = 256;

struct SettingsEntry {
    std::string port;
    std::uint16_t productId = 0;  // what the controller ran when the entry was made
    std::uint16_t firmwareVersion = 0;
    std::array<std::uint8_t, SettingsBlock1Size> block1{};
    std::array<std::uint8_t, SettingsBlock5Size> block5{};

    bool operator==(const SettingsEntry&) const = default;
};

struct JournalParse {
    std::optional<std::vector<SettingsEntry>> entries;  // none: the text is damaged
    std::string error;                                  // why, with the line number
};

JournalParse ParseJournal(std::string_view text);
std::string SerializeJournal(std::span<const SettingsEntry> entries);

class SettingsJournal {
public:
    using Warn = std::function<void(std::string_view line)>;

    // Without a store nothing is kept beyond the object.
    SettingsJournal(ZQ_StateStore* store, Warn warn);

    // The entry for the controller at `port`; none for an empty port.
    std::optional<SettingsEntry> Find(std::string_view port);
    // Adds or replaces the entry for its port and writes the journal; false
    // (with a warning) when it could not be written.
    bool Put(const SettingsEntry& entry);
    // Drops the entry for `port`, if any, and writes the journal.
    void Remove(std::string_view port);

private:
    void Load();
    bool Save();

    ZQ_StateStore* store_;
    Warn warn_;
    bool loaded_ = false;
    std::vector<SettingsEntry> entries_;
};
