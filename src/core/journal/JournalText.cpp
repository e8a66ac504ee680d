// The journal's text: a header line, then one line per controller with its
// port, product, version and the two blocks in hex.

#include "base/HexText.h"
#include "journal/SettingsJournal.h"

#include <cstdio>

namespace {

// The first line that is neither empty nor a comment must equal this exactly; ParseJournal rejects
// anything else before it reads entries.
constexpr std::string_view Header = "zq-settings-journal 1";

// Value of one hex digit of either case, or -1, which every caller treats as a parse failure.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <std::size_t N>
bool ParseBytes(std::string_view hex, std::array<std::uint8_t, N>& out) {
    // Exact length check: block1 needs 52 digits and block5 needs 8, so a short, long or
    // odd-length value fails before any byte is written.
    if (hex.size() != 2 * N) return false;
    for (std::size_t i = 0; i < N; ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // Two digits form one byte, high nibble first: "3f" gives 3*16+15 = 63.
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

template <std::size_t N>
std::string BytesText(const std::array<std::uint8_t, N>& bytes) {
    return LowerHex(bytes);
}

// "0x" and one to four hex digits.
bool ParseId(std::string_view text, std::uint16_t& out) {
    // Accepts "0x" or "0X" and one to four digits, so the value always fits 16 bits; "0x" alone,
    // five digits or a missing prefix fail.
    if (text.size() < 3 || text.size() > 6 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    unsigned value = 0;
    for (const char c : text.substr(2)) {
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    out = static_cast<std::uint16_t>(value);
    return true;
}

// Writes four uppercase digits after a lowercase prefix, such as 0x053F; ParseId reads this back
// and also accepts other cases and shorter forms.
std::string IdText(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

// Printable ASCII other than space, '%' and '='. A space would end the field and '%' would start
// an escape; '=' is escaped as well.
bool PlainPortByte(unsigned char c) { return c > 0x20 && c < 0x7F && c != '%' && c != '='; }

// Escapes every other byte as '%' and two uppercase hex digits. A tab becomes %09, so the port
// stays one space-free field.
std::string EncodePort(std::string_view port) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : port) {
        const auto byte = static_cast<unsigned char>(c);
        if (PlainPortByte(byte)) {
            text += c;
        } else {
            text += '%';
            text += Digits[byte >> 4];
            text += Digits[byte & 0xF];
        }
    }
    return text;
}

// Reverses EncodePort, accepting either hex case. Any byte outside an escape is taken as is, so
// unescaped printable text also decodes.
std::optional<std::string> DecodePort(std::string_view text) {
    std::string port;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            port += text[i];
            continue;
        }
        // An escape needs two more characters: with text "a%4", i is 1 and i+2 is 3, which is not
        // below size 3, so the value is rejected.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        port += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // An empty port, including an empty value, is refused, since Find and Put never match an empty
    // port.
    if (port.empty()) return std::nullopt;
    return port;
}

// Reads space-separated key=value fields in any order. Each of the five keys must appear exactly
// once; an unknown key, a duplicate or a bad value fails the line, with the reason in why.
std::optional<SettingsEntry> ParseEntry(std::string_view line, std::string& why) {
    SettingsEntry entry;
    bool havePort = false, haveProduct = false, haveVersion = false, haveBlock1 = false, haveBlock5 = false;
    while (!line.empty()) {
        const std::size_t space = line.find(' ');
        const std::string_view field = line.substr(0, space);
        line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
        // Repeated or trailing spaces give empty fields, which are skipped.
        if (field.empty()) continue;
        const std::size_t equals = field.find('=');
        if (equals == std::string_view::npos) {
            why = "a field without '='";
            return std::nullopt;
        }
        const std::string_view key = field.substr(0, equals);
        const std::string_view value = field.substr(equals + 1);
        bool ok = false;
        bool* seen = nullptr;
        if (key == "port") {
            const std::optional<std::string> port = DecodePort(value);
            ok = port.has_value();
            if (ok) entry.port = *port;
            seen = &havePort;
        } else if (key == "product") {
            ok = ParseId(value, entry.productId);
            seen = &haveProduct;
        } else if (key == "version") {
            ok = ParseId(value, entry.firmwareVersion);
            seen = &haveVersion;
        } else if (key == "block1") {
            ok = ParseBytes(value, entry.block1);
            seen = &haveBlock1;
        } else if (key == "block5") {
            ok = ParseBytes(value, entry.block5);
            seen = &haveBlock5;
        } else {
            // The key is cut to 32 characters, so a long garbage field cannot make the message
            // long.
            why = "unknown field '" + std::string(key.substr(0, 32)) + "'";
            return std::nullopt;
        }
        // A repeated key is reported as given twice even when its value parses.
        if (!ok || *seen) {
            why = *seen ? "field '" + std::string(key) + "' given twice" : "bad value for '" + std::string(key) + "'";
            return std::nullopt;
        }
        *seen = true;
    }
    if (!havePort || !haveProduct || !haveVersion || !haveBlock1 || !haveBlock5) {
        why = "a field is missing";
        return std::nullopt;
    }
    return entry;
}

}  // namespace

// Splits the text on newline and drops a trailing carriage return, so CRLF files read the same. It
// skips blank and '#' lines and requires the header before any entry. The whole parse fails on the
// first bad line, on a second entry for one port, or on more than MaxJournalEntries entries.
JournalParse ParseJournal(std::string_view text) {
    // The size limit is checked before splitting, so an oversized file costs no parsing.
    if (text.size() > MaxJournalBytes)
        return {std::nullopt, "larger than " + std::to_string(MaxJournalBytes) + " bytes"};
    std::vector<SettingsEntry> entries;
    bool sawHeader = false;
    // Counts every line, skipped ones included, so the line numbers in messages match the file.
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (!sawHeader) {
            if (line != Header)
                return {std::nullopt, "line " + std::to_string(lineNumber) + ": not a settings journal"};
            sawHeader = true;
            continue;
        }
        std::string why;
        std::optional<SettingsEntry> entry = ParseEntry(line, why);
        if (!entry) return {std::nullopt, "line " + std::to_string(lineNumber) + ": " + why};
        // Ports are compared after decoding, so two spellings of one port, such as a%41 and aA,
        // count as the same port.
        const auto same = [&](const SettingsEntry& other) { return other.port == entry->port; };
        if (std::any_of(entries.begin(), entries.end(), same)) {
            return {std::nullopt, "line " + std::to_string(lineNumber) + ": a second entry for one port"};
        }
        // Checked before appending, so exactly 256 entries are accepted and a 257th fails.
        if (entries.size() == MaxJournalEntries)
            return {std::nullopt, "more than " + std::to_string(MaxJournalEntries) + " entries"};
        entries.push_back(std::move(*entry));
    }
    // Text with only blank or comment lines, including empty text, has no header and counts as
    // damaged rather than as an empty journal.
    if (!sawHeader) return {std::nullopt, "not a settings journal"};
    return {std::move(entries), {}};
}

// Writes a comment line, the header, and one line per entry in the given order, each field in the
// form ParseEntry accepts.
std::string SerializeJournal(std::span<const SettingsEntry> entries) {
    std::string text = "# Settings saved before a firmware update, kept until they were restored.\n";
    text += Header;
    text += '\n';
    for (const SettingsEntry& entry : entries) {
        text += "port=" + EncodePort(entry.port) + " product=" + IdText(entry.productId) +
                " version=" + IdText(entry.firmwareVersion) + " block1=" + BytesText(entry.block1) +
                " block5=" + BytesText(entry.block5) + "\n";
    }
    return text;
}
