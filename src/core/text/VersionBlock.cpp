#include "text/VersionBlock.h"

#include <algorithm>

namespace {

constexpr std::u16string_view productVersionKey = u"ProductVersion";

// A bounded view of the block as 16-bit characters.
class WideView {
public:
    explicit WideView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Count() const { return bytes_.size() / 2; }
    char16_t At(std::size_t i) const { return static_cast<char16_t>(bytes_[2 * i] | (bytes_[2 * i + 1] << 8)); }
    // Index of the terminator of the string starting at `from`; the end of
    // the block ends an unterminated string.
    std::size_t StringEnd(std::size_t from) const {
        while (from < Count() && At(from) != 0) ++from;
        return from;
    }
    // Where `text` first occurs in the terminated string starting at `from`.
    std::optional<std::size_t> Find(std::size_t from, std::u16string_view text) const {
        const std::size_t end = StringEnd(from);
        for (std::size_t start = from; start + text.size() <= end; ++start) {
            std::size_t matched = 0;
            while (matched < text.size() && At(start + matched) == text[matched]) ++matched;
            if (matched == text.size()) return start;
        }
        return std::nullopt;
    }
    // The characters [from, to) as narrow text; anything outside ASCII becomes '?'.
    std::string Narrow(std::size_t from, std::size_t to) const {
        std::string text;
        for (std::size_t i = from; i < to; ++i) {
            const char16_t c = At(i);
            text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
        return text;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

void PutWide(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutWideString(std::vector<std::uint8_t>& out, std::u16string_view text) {
    for (const char16_t c : text) PutWide(out, static_cast<std::uint16_t>(c));
    PutWide(out, 0);
}

void AlignTo4(std::vector<std::uint8_t>& out) {
    while (out.size() % 4 != 0) out.push_back(0);
}

void SetWide(std::vector<std::uint8_t>& out, std::size_t offset, std::size_t value) {
    out[offset] = static_cast<std::uint8_t>(value & 0xFF);
    out[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::optional<std::string> ScanProductVersion(std::span<const std::uint8_t> block) {
    const WideView wide(block);
    if (wide.Count() == 0) return std::nullopt;

    // The block's length, used as the number of characters that may be skipped.
    std::int64_t countdown = wide.At(0);
    std::size_t pos = 0;
    std::optional<std::size_t> key;
    for (;;) {
        while (countdown > 0 && pos < wide.Count() && wide.At(pos) != u'P') {
            ++pos;
            --countdown;
        }
        if (pos >= wide.Count()) return std::nullopt;
        key = wide.Find(pos, productVersionKey);
        if (key) break;
        if (countdown <= 0) return std::nullopt;
        ++pos;
        --countdown;
    }

    // The key starts where its text was found, so that a stray 'P' earlier in
    // the same string (a length field of 0x50, say) never ends up in the text.
    const std::size_t keyEnd = wide.StringEnd(*key);
    const std::size_t valueStart = std::min(keyEnd + 1, wide.Count());
    const std::size_t valueEnd = wide.StringEnd(valueStart);

    std::string text = wide.Narrow(*key, keyEnd) + " " + wide.Narrow(valueStart, valueEnd);
    if (text.size() > MaxVersionTextLength - 1) text.resize(MaxVersionTextLength - 1);
    text += "\n";
    return text;
}

std::vector<std::uint8_t> BuildVersionBlock(std::string_view productVersion) {
    // Keeps every length within its 16-bit field.
    constexpr std::size_t maxValueLength = 1024;
    productVersion = productVersion.substr(0, std::min(productVersion.size(), maxValueLength));

    std::vector<std::uint8_t> out;
    // Root: total length, value length 0, type 1 (text), key, padding.
    PutWide(out, 0);
    PutWide(out, 0);
    PutWide(out, 1);
    PutWideString(out, u"VS_VERSION_INFO");
    AlignTo4(out);

    // One string entry: length, value length in characters, type, key, value.
    // The header and key take 36 bytes, so the value follows the key's
    // terminator with no padding between them.
    const std::size_t entry = out.size();
    PutWide(out, 0);
    PutWide(out, static_cast<std::uint16_t>(productVersion.size() + 1));
    PutWide(out, 1);
    PutWideString(out, productVersionKey);
    for (const char c : productVersion) PutWide(out, static_cast<std::uint8_t>(c));
    PutWide(out, 0);

    SetWide(out, entry, out.size() - entry);
    SetWide(out, 0, out.size());
    return out;
}
