// A controller found again is one the run handled when it is at the same port
// with the version the run left it with; anything else there is a newcomer.

#include "update/HandledControllers.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

ControllerRecord Handled(const char* port, std::optional<std::uint16_t> before, std::optional<std::uint16_t> after) {
    ControllerRecord record;
    record.before.portPath = port;
    record.before.firmwareVersion = before;
    record.versionAfter = after;
    return record;
}

ControllerIdentity Found(const char* port, std::optional<std::uint16_t> version) {
    ControllerIdentity identity;
    identity.portPath = port;
    identity.firmwareVersion = version;
    return identity;
}

TEST(HandledControllers, KnownByPortAndTheVersionLeftWith) {
    HandledControllers handled;
    handled.Add(Handled("1-1", 0x0105, 0x0106));              // updated
    handled.Add(Handled("1-2", 0x0106, std::nullopt));        // left as it was (declined, refused, failed)
    handled.Add(Handled("", 0x0200, 0x0201));                 // where it is plugged in can't be told
    handled.Add(Handled("1-3", std::nullopt, std::nullopt));  // it did not answer

    struct Case {
        const char* port;
        std::optional<std::uint16_t> version;
        bool held;
    };
    const Case cases[] = {
        {"1-1", 0x0106, true},                                 // the updated one, as updated
        {"1-1", 0x0105, false},                                // another at its port, with the old version
        {"1-1", std::nullopt, false},                          // another that does not answer
        {"1-4", 0x0106, false},                                // the same version elsewhere
        {"1-2", 0x0106, true},                                 // the one left as it was
        {"", 0x0201, true},                                    // no port: the version alone
        {"", 0x0106, false},          {"1-9", 0x0201, false},  // a port is not "no port"
        {"1-3", std::nullopt, true},                           // still silent at the same port
        {"1-3", 0x0105, false},                                // now answering: a newcomer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + (c.version ? std::to_string(*c.version) : "none"));
        EXPECT_EQ(handled.Holds(Found(c.port, c.version)), c.held);
    }
    EXPECT_FALSE(HandledControllers{}.Holds(Found("1-1", 0x0106))) << "nothing handled yet";
}

}  // namespace
