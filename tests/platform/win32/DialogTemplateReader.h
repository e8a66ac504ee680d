#pragma once
// Reads an extended dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX
// items) from a module's resources, as plain values a test can compare.

#include "win32/WindowsApi.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace dialog_template {

// A name or a number: the class, title or menu fields of a template.
struct NameOrNumber {
    std::optional<std::uint16_t> number;
    std::string name;
    bool operator==(const NameOrNumber&) const = default;
};

inline void PrintTo(const NameOrNumber& value, std::ostream* out) {
    if (value.number)
        *out << "#" << *value.number;
    else
        *out << '"' << value.name << '"';
}

// Window class names are case-blind, and the system's own control classes may
// be written by name or by their number: one form for both.
inline NameOrNumber CanonicalClass(NameOrNumber windowClass) {
    if (windowClass.number) return windowClass;
    std::string lower;
    for (char c : windowClass.name) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    const char* predefined[] = {"button", "edit", "static", "listbox", "scrollbar", "combobox"};
    for (std::uint16_t i = 0; i < 6; ++i) {
        if (lower == predefined[i]) return {static_cast<std::uint16_t>(0x0080 + i), {}};
    }
    return {std::nullopt, lower};
}

struct Item {
    std::uint32_t exStyle = 0;
    std::uint32_t style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::int32_t id = 0;
    NameOrNumber windowClass;
    NameOrNumber title;
};

struct Template {
    std::uint32_t exStyle = 0;
    std::uint32_t style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string title;
    int pointSize = 0;
    std::string typeface;
    std::vector<Item> items;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }

    std::uint16_t Word() {
        if (at_ + 2 > bytes_.size()) return Fail<std::uint16_t>();
        const auto value = static_cast<std::uint16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
        at_ += 2;
        return value;
    }
    std::uint32_t Dword() {
        const std::uint32_t low = Word();
        return low | static_cast<std::uint32_t>(Word()) << 16;
    }
    short Short() { return static_cast<short>(Word()); }
    std::string Text() {  // a terminated wide string, narrowed (the texts are ASCII)
        std::string text;
        for (std::uint16_t c = Word(); ok_ && c != 0; c = Word()) text.push_back(static_cast<char>(c));
        return text;
    }
    NameOrNumber Field() {
        const std::uint16_t first = Word();
        if (first == 0) return {};
        if (first == 0xFFFF) return {Word(), {}};
        at_ -= 2;
        return {std::nullopt, Text()};
    }
    void AlignDword() { at_ = (at_ + 3) & ~std::size_t{3}; }
    void Skip(std::size_t count) { at_ += count; }

private:
    template <typename T>
    T Fail() {
        ok_ = false;
        return T{};
    }
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

inline std::optional<Template> Load(HMODULE module, int id) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
    if (!found) return std::nullopt;
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
    Reader read({data, SizeofResource(module, found)});

    Template t;
    if (read.Word() != 1 || read.Word() != 0xFFFF) return std::nullopt;  // not an extended template
    read.Dword();                                                        // help ID
    t.exStyle = read.Dword();
    t.style = read.Dword();
    const std::uint16_t count = read.Word();
    t.x = read.Short();
    t.y = read.Short();
    t.cx = read.Short();
    t.cy = read.Short();
    read.Field();  // menu
    read.Field();  // class
    t.title = read.Text();
    if (t.style & DS_SETFONT) {
        t.pointSize = read.Word();
        read.Word();   // weight
        read.Skip(2);  // italic, character set
        t.typeface = read.Text();
    }
    for (std::uint16_t i = 0; i < count && read.ok(); ++i) {
        read.AlignDword();
        Item item;
        read.Dword();  // help ID
        item.exStyle = read.Dword();
        item.style = read.Dword();
        item.x = read.Short();
        item.y = read.Short();
        item.cx = read.Short();
        item.cy = read.Short();
        item.id = static_cast<std::int32_t>(read.Dword());
        item.windowClass = CanonicalClass(read.Field());
        item.title = read.Field();
        read.Skip(read.Word());  // creation data
        t.items.push_back(item);
    }
    if (!read.ok()) return std::nullopt;
    return t;
}

}  // namespace dialog_template
