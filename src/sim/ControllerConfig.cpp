/*
 * Maps each configuration enum to the text a scenario file uses and back, with one table per enum
 * scanned front to back. NameOf gives an empty view for a value its table lacks, and ValueOf gives
 * none for an unknown name. Matching is exact, so case counts. A name listed twice in one table
 * would always resolve to its first entry.
 */
#include "sim/ControllerConfig.h"

#include <utility>

namespace sim {
namespace {

constexpr std::pair<AddressMode, std::string_view> AddressModeNames[] = {
    {AddressMode::Reuse, "reuse"},
    {AddressMode::Unique, "unique"},
};

constexpr std::pair<Route, std::string_view> RouteNames[] = {
    {Route::Hid, "hid"},
    {Route::DriverHid, "driver-hid"},
    {Route::DriverVendor, "driver-vendor"},
};

// Lists all 11 FaultCommand values, as FaultCommandCount says; a command added to the enum needs
// an entry here, or its name reads as empty and no name parses to it.
constexpr std::pair<FaultCommand, std::string_view> CommandNames[] = {
    {FaultCommand::GetIdentity, "GetIdentity"},
    {FaultCommand::IsHidClass, "IsHidClass"},
    {FaultCommand::GetId, "GetId"},
    {FaultCommand::SetMode, "SetMode"},
    {FaultCommand::WritePage, "WritePage"},
    {FaultCommand::SetPage, "SetPage"},
    {FaultCommand::Commit, "Commit"},
    {FaultCommand::GetStatus, "GetStatus"},
    {FaultCommand::ReadBlock, "ReadBlock"},
    {FaultCommand::WriteBlock, "WriteBlock"},
    {FaultCommand::Open, "Open"},
};

constexpr std::pair<FaultEffect, std::string_view> EffectNames[] = {
    {FaultEffect::Fail, "fail"},
    {FaultEffect::Busy, "busy"},
    {FaultEffect::Zero, "zero"},
    {FaultEffect::Vanish, "vanish"},
};

// N is taken from the array's own type, so the loop covers the whole table.
template <typename Enum, std::size_t N>
std::string_view NameOf(const std::pair<Enum, std::string_view> (&table)[N], Enum value) {
    for (const auto& [entry, name] : table)
        if (entry == value) return name;
    return {};
}

template <typename Enum, std::size_t N>
std::optional<Enum> ValueOf(const std::pair<Enum, std::string_view> (&table)[N], std::string_view name) {
    for (const auto& [entry, entryName] : table)
        if (entryName == name) return entry;
    return std::nullopt;
}

}  // namespace

// AddressModeFromName("unique") gives Unique; AddressModeFromName("Unique") gives none.
std::string_view AddressModeName(AddressMode mode) { return NameOf(AddressModeNames, mode); }
std::optional<AddressMode> AddressModeFromName(std::string_view name) { return ValueOf(AddressModeNames, name); }
std::string_view RouteName(Route route) { return NameOf(RouteNames, route); }
std::optional<Route> RouteFromName(std::string_view name) { return ValueOf(RouteNames, name); }
// Fault command names are spelled like the enum members, unlike the lower-case names of the other
// tables.
std::string_view FaultCommandName(FaultCommand command) { return NameOf(CommandNames, command); }
std::optional<FaultCommand> FaultCommandFromName(std::string_view name) { return ValueOf(CommandNames, name); }
std::string_view FaultEffectName(FaultEffect effect) { return NameOf(EffectNames, effect); }
std::optional<FaultEffect> FaultEffectFromName(std::string_view name) { return ValueOf(EffectNames, name); }

}  // namespace sim
