#pragma once
// A main dialog wired to recording fakes: window, console, resources, a
// virtual clock and a channel factory (none by default).

#include "host/VirtualClock.h"
#include "support/FakeConsole.h"
#include "support/FakeResources.h"
#include "support/FakeWindow.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"

#include <functional>
#include <memory>
#include <string>

struct DialogHarness {
    FakeWindow window;
    FakeConsole console;
    FakeResources resources;
    VirtualClock clock;
    std::function<std::unique_ptr<ZQ_IO>()> createChannel;
    RunAllocator allocator;
    std::function<void()> watchArrivals;
    int channelsCreated = 0;

    // `commandLine`: the text, or a CommandLine already parsed.
    template <typename CommandLineForm>
    std::unique_ptr<CZQ_UEFI_CapsuleDlg> MakeDialog(CommandLineForm commandLine) {
        DialogHost host{window, console, resources, clock, [this]() -> std::unique_ptr<ZQ_IO> {
                            ++channelsCreated;
                            return createChannel ? createChannel() : nullptr;
                        }};
        host.allocator = allocator;
        host.watchArrivals = watchArrivals;
        return std::make_unique<CZQ_UEFI_CapsuleDlg>(std::move(commandLine), std::move(host));
    }
};
