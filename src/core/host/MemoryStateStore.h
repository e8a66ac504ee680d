#pragma once
// A state store that lives as long as the object: for runs that must not
// touch the disk, and for tests.

#include "host/ZQ_StateStore.h"

#include <optional>
#include <string>

class MemoryStateStore final : public ZQ_StateStore {
public:
    std::string Where() const override { return "(memory)"; }
    StateRead Read() override {
        if (!text_) return {};
        return {StateRead::Status::Ok, *text_, {}};
    }
    bool Write(std::string_view text, std::string& error) override {
        if (failWrites) {
            error = "write refused";
            return false;
        }
        text_ = std::string(text);
        ++writes;
        return true;
    }
    bool Remove(std::string& /*error*/) override {
        text_.reset();
        return true;
    }
    bool SetAside(std::string& movedTo, std::string& /*error*/) override {
        setAside = text_;
        text_.reset();
        movedTo = "(memory, set aside)";
        return true;
    }

    const std::optional<std::string>& Text() const { return text_; }
    void Put(std::string text) { text_ = std::move(text); }

    bool failWrites = false;
    int writes = 0;
    std::optional<std::string> setAside;

private:
    std::optional<std::string> text_;
};
