/*
 * Reads a variable from the wide environment, converts it to UTF-8, and keeps each result in a
 * process-wide list so the returned pointer stays valid until the program ends.
 */
#include "win32/ProcessEnvironment.h"

#include "win32/WindowsApi.h"

#include <cstdlib>
#include <forward_list>
#include <mutex>
#include <string>

const char* Utf8EnvironmentValue(const char* name) {
    // Each byte is widened one to one, which is right only for ASCII names.
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));  // names are ASCII
    const wchar_t* value = _wgetenv(wideName.c_str());
    if (!value) return nullptr;

    std::string text;
    // With a length of -1, the size query counts the terminator, so "abc" gives 4.
    const int length = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return nullptr;
    text.resize(static_cast<std::size_t>(length));
    if (WideCharToMultiByte(CP_UTF8, 0, value, -1, text.data(), length, nullptr, nullptr) != length) return nullptr;
    text.resize(static_cast<std::size_t>(length - 1));  // the terminator was counted

    static std::mutex guard;
    // Entries in a forward_list never move when new ones are added, so earlier pointers stay
    // valid; each call adds an entry, even for a name already read.
    static std::forward_list<std::string> kept;
    const std::lock_guard<std::mutex> lock(guard);
    kept.push_front(std::move(text));
    return kept.front().c_str();
}
