/*
 * Expands string-table messages in one pass, copying plain characters and replacing each %n insert
 * with values[n-1] as printf would print it. An optional !spec! is parsed into a Conversion with
 * width and precision clamped. That Conversion is then rebuilt into a fresh printf format, so no
 * text from the message reaches snprintf as its format. All output goes through BoundedText, which
 * stops at MaxMessageTextLength. Malformed inserts are copied literally.
 */
#include "text/MessageFormatter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace {

// Inserts have one or two digits, so 99 is the largest number that can be written.
constexpr std::size_t maxInsertNumber = 99;
// Caps width and precision so every rendered field fits Render's buffer.
constexpr int maxFieldWidth = 64;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One printf conversion taken apart, with its numbers kept small.
struct Conversion {
    std::string flags;
    int width = -1;
    int precision = -1;
    char type = 'u';
};

// Reads a decimal number at `pos`, clamped to the field limit.
int ReadNumber(std::string_view text, std::size_t& pos) {
    int value = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        // Clamping at each step keeps the int from overflowing: "99999" goes 9, 64, 64, 64, 64.
        value = std::min(value * 10 + (text[pos] - '0'), maxFieldWidth);
        ++pos;
    }
    return value;
}

// "0000x", "-8d", "#.4X", "lu" ...; nothing for what a 32-bit value can't be printed as.
std::optional<Conversion> ParseConversion(std::string_view spec) {
    Conversion conversion;
    std::size_t pos = 0;
    // Flags are kept once each and 0 counts as a flag, so "0000x" gives flags "0", no width and
    // type x.
    while (pos < spec.size() && std::string_view("-+ #0").find(spec[pos]) != std::string_view::npos) {
        if (conversion.flags.find(spec[pos]) == std::string::npos) conversion.flags.push_back(spec[pos]);
        ++pos;
    }
    if (pos < spec.size() && IsDigit(spec[pos])) conversion.width = ReadNumber(spec, pos);
    if (pos < spec.size() && spec[pos] == '.') {
        ++pos;
        conversion.precision = ReadNumber(spec, pos);
    }
    // Size prefixes change nothing for a 32-bit value.
    while (pos < spec.size() && (spec[pos] == 'h' || spec[pos] == 'l' || spec[pos] == 'w')) ++pos;
    // After the size prefixes exactly one character must remain, and it is the type.
    if (pos + 1 != spec.size()) return std::nullopt;
    conversion.type = spec[pos];
    // Only integer and character types pass; s, f, p, n and the rest are refused, so a spec never
    // makes snprintf take a pointer.
    if (std::string_view("diuxXoc").find(conversion.type) == std::string_view::npos) return std::nullopt;
    return conversion;
}

std::string Render(const Conversion& conversion, std::uint32_t value) {
    std::string format(1, '%');
    format += conversion.flags;
    if (conversion.width >= 0) format += std::to_string(conversion.width);
    if (conversion.precision >= 0) {
        format.push_back('.');
        format += std::to_string(conversion.precision);
    }
    format.push_back(conversion.type);

    // 160 bytes. Width and precision are each at most 64, so a field stays well inside the buffer.
    std::array<char, 2 * maxFieldWidth + 32> buffer{};
    int written = 0;
    switch (conversion.type) {
        case 'd':
        case 'i':
        // Signed and character types take the value as int, so 0xFFFFFFFF with d prints -1.
        case 'c': written = std::snprintf(buffer.data(), buffer.size(), format.c_str(), static_cast<int>(value)); break;
        default:
            written = std::snprintf(buffer.data(), buffer.size(), format.c_str(), static_cast<unsigned>(value));
            break;
    }
    if (written <= 0) return {};
    // The length is capped to the buffer in case snprintf reports more than it stored.
    return std::string(buffer.data(), std::min(static_cast<std::size_t>(written), buffer.size() - 1));
}

class BoundedText {
public:
    void Append(std::string_view text) {
        // Text past the limit is dropped. room cannot underflow, because the text never grows
        // beyond MaxMessageTextLength.
        const std::size_t room = MaxMessageTextLength - text_.size();
        text_.append(text.substr(0, std::min(room, text.size())));
    }
    void Append(char c) { Append(std::string_view(&c, 1)); }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
};

}  // namespace

std::string FormatMessageText(std::string_view format, std::span<const std::uint32_t> values) {
    BoundedText out;
    std::size_t pos = 0;
    while (pos < format.size()) {
        const char c = format[pos];
        // A lone % at the very end is copied as it stands.
        if (c != '%' || pos + 1 >= format.size()) {
            out.Append(c);
            ++pos;
            continue;
        }
        const std::size_t formStart = pos;
        const char next = format[pos + 1];
        if (next == '%') {
            out.Append('%');
            pos += 2;
            continue;
        }
        // %0 stops formatting, and the text built so far is returned.
        if (next == '0') break;  // "%0": the text ends here
        if (!IsDigit(next)) {
            out.Append(c);
            ++pos;
            continue;
        }

        // "%n" with one or two digits, then an optional "!conversion!".
        pos += 1;
        std::size_t number = 0;
        // At most two digits are read: in "%123" the insert is %12, and the 3 stays plain text.
        for (int digits = 0; digits < 2 && pos < format.size() && IsDigit(format[pos]); ++digits, ++pos) {
            number = number * 10 + static_cast<std::size_t>(format[pos] - '0');
        }
        // Without a !spec!, the default Conversion prints %u, unsigned decimal.
        std::optional<Conversion> conversion = Conversion{};
        if (pos < format.size() && format[pos] == '!') {
            const std::size_t close = format.find('!', pos + 1);
            // With no closing !, the insert is invalid. pos stays on the first !, so only "%n" is
            // copied, and the ! and what follows are copied as plain text.
            if (close == std::string_view::npos) {
                conversion.reset();
            } else {
                conversion = ParseConversion(format.substr(pos + 1, close - pos - 1));
                pos = close + 1;
            }
        }
        // Insert numbers start at 1. %5 with three values is copied as it stands, spec included,
        // because pos already sits past the closing !.
        if (!conversion || number == 0 || number > maxInsertNumber || number > values.size()) {
            out.Append(format.substr(formStart, pos - formStart));
            continue;
        }
        out.Append(Render(*conversion, values[number - 1]));
    }
    return out.Take();
}

std::string FormatMessageText(std::string_view format, std::initializer_list<std::uint32_t> values) {
    return FormatMessageText(format, std::span<const std::uint32_t>(values.begin(), values.size()));
}
