#pragma once
// Texts with inserted values, in the message-insert syntax of the string table:
// "%1", "%2" ... insert a value (as an unsigned decimal number); "%1!d!",
// "%2!x!", "%1!0000x!" format it with the printf conversion written between
// the exclamation marks; "%%" is a percent sign and "%0" ends the text.
// Any other form, or an insert without a value, is copied as it stands.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// Longest text the formatter produces; the rest is cut off.
inline constexpr std::size_t MaxMessageTextLength = 1024;

std::string FormatMessageText(std::string_view format, std::span<const std::uint32_t> values);
std::string FormatMessageText(std::string_view format, std::initializer_list<std::uint32_t> values);
