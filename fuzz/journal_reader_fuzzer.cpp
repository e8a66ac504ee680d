// The settings journal's reader. Whatever the file holds, reading it never
// goes out of bounds; what it accepts is written back to the same entries;
// and a journal opened on it either finds its entries or sets it aside.

#include "harness/Check.h"

#include "host/MemoryStateStore.h"
#include "journal/SettingsJournal.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const JournalParse parsed = ParseJournal(text);
    ZQ_FUZZ_CHECK(parsed.entries.has_value() != !parsed.error.empty());
    if (parsed.entries) {
        ZQ_FUZZ_CHECK(parsed.entries->size() <= MaxJournalEntries);
        const JournalParse again = ParseJournal(SerializeJournal(*parsed.entries));
        ZQ_FUZZ_CHECK(again.entries && *again.entries == *parsed.entries);
    }

    MemoryStateStore store;
    store.Put(text);
    int warnings = 0;
    SettingsJournal journal(&store, [&](std::string_view) { ++warnings; });
    const std::string port = parsed.entries && !parsed.entries->empty() ? parsed.entries->front().port : "p";
    const bool found = journal.Find(port).has_value();
    ZQ_FUZZ_CHECK(found == (parsed.entries && !parsed.entries->empty()));
    ZQ_FUZZ_CHECK(parsed.entries ? warnings == 0 : (warnings == 1 && store.setAside.has_value()));
    return 0;
}
