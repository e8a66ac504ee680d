#pragma once
// Where the program keeps what must outlive one run: one small text file,
// replaced whole and atomically. The platform decides where it lives.

#include <string>
#include <string_view>

struct StateRead {
    enum class Status { Absent, Ok, Failed } status = Status::Absent;
    std::string text;
    std::string error;  // Failed: why it could not be read
};

class ZQ_StateStore {
public:
    virtual ~ZQ_StateStore() = default;
    // The file as a user would look for it (for messages).
    virtual std::string Where() const = 0;
    virtual StateRead Read() = 0;
    // Replaces the file's text: either the old text or the new one survives a crash.
    virtual bool Write(std::string_view text, std::string& error) = 0;
    // Removes the file; true when it is gone (or was never there).
    virtual bool Remove(std::string& error) = 0;
    // Moves an unreadable file out of the way; `movedTo` names where it went.
    virtual bool SetAside(std::string& movedTo, std::string& error) = 0;
};
