/*
 * Process plumbing for the guest emulators. ParseEmulatorOptions turns the argument list into
 * options. LoadController builds the controller and may restore it from the sim-state file.
 * TerminationSignalDescriptor and PollTimeout give a poll loop its stop signal and its wait.
 * SaveController writes the summary state file, then the sim-state file. The state files are the
 * only data the load and save calls share; the model is passed to the save call by the caller.
 */
#include "vm/guest/EmulatorProcess.h"

#include "sim/StateFile.h"

#include <sys/signalfd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <fstream>
#include <limits>

namespace vm {

std::optional<EmulatorOptions> ParseEmulatorOptions(const std::vector<std::string>& args, std::string& error) {
    EmulatorOptions options;
    // Every option takes a value, so arguments are consumed in pairs. A repeated option overwrites
    // the earlier one.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (i + 1 >= args.size()) {
            error = name + ": value missing";
            return std::nullopt;
        }
        const std::string& value = args[++i];
        if (name == "--scenario") {
            options.scenario = value;
        } else if (name == "--state") {
            options.stateFile = value;
        } else if (name == "--image") {
            options.imageFile = value;
        } else if (name == "--sim-state") {
            options.simStateFile = value;
        } else if (name == "--controller") {
            const char* end = value.data() + value.size();
            // from_chars accepts no sign, space or overflow, and the stop check rejects trailing
            // text. For example "2x" stops at 'x' and is refused, and an empty value fails
            // outright.
            const auto [stop, fault] = std::from_chars(value.data(), end, options.controller);
            if (fault != std::errc{} || stop != end) {
                error = "--controller: not a number: " + value;
                return std::nullopt;
            }
        } else if (name == "--class") {
            if (value != "hid" && value != "vendor") {
                error = "--class: hid or vendor, not " + value;
                return std::nullopt;
            }
            options.vendorClass = value == "vendor";
        } else {
            error = "unknown option " + name;
            return std::nullopt;
        }
    }
    // Only these two are required: the controller defaults to 0 and the class to hid.
    if (options.scenario.empty() || options.stateFile.empty()) {
        error = "--scenario and --state are required";
        return std::nullopt;
    }
    return options;
}

int TerminationSignalDescriptor() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // The signals must be blocked first; otherwise their default action would end the process
    // before the descriptor could be read.
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return -1;
    return signalfd(-1, &signals, SFD_CLOEXEC);
}

int PollTimeout(std::optional<std::uint64_t> wakeAt, std::uint64_t nowMs) {
    if (!wakeAt) return -1;
    // A wake time already passed gives 0, so poll returns at once. For example, wakeAt 1500 with
    // now 1200 gives 300.
    if (*wakeAt <= nowMs) return 0;
    // Waits longer than int can hold are clamped to INT_MAX.
    return static_cast<int>(std::min<std::uint64_t>(*wakeAt - nowMs, std::numeric_limits<int>::max()));
}

bool WriteStateFile(const std::string& path, const sim::FirmwareModel& model, std::uint64_t transfers) {
    std::ofstream out(path, std::ios::trunc);
    out << SummaryLine(SnapshotOf(model)) << " transfers=" << transfers << '\n';
    // The stream is closed before its state is tested, so a failure while flushing also counts as
    // a failed write.
    out.close();
    return static_cast<bool>(out);
}

EmulatedController::LoadResult LoadController(const EmulatorOptions& options) {
    EmulatedController::LoadResult loaded =
        EmulatedController::Load(options.scenario, options.controller, options.imageFile);
    // Without a sim-state file, the controller starts as the scenario describes it.
    if (!loaded.controller || options.simStateFile.empty()) return loaded;
    sim::FirmwareModel& model = loaded.controller->Model();
    const sim::StateFileResult saved = sim::LoadStateFile(options.simStateFile);
    if (!saved.error.empty()) return {nullptr, saved.error};
    // Only this controller's config is matched. A null entry means the file does not name it, and
    // it then keeps its scenario start.
    const sim::StartStates start = sim::MatchStates({model.Config()}, saved.controllers, options.simStateFile);
    if (!start.error.empty()) return {nullptr, start.error};
    if (!start.states.empty() && start.states.front()) model.Restore(*start.states.front());
    return loaded;
}

bool SaveController(const EmulatorOptions& options, const sim::FirmwareModel& model, std::uint64_t transfers,
                    std::string& error) {
    // The state file is written first; if that fails, the sim-state file is left untouched.
    if (!WriteStateFile(options.stateFile, model, transfers)) {
        error = "cannot write " + options.stateFile;
        return false;
    }
    if (!options.simStateFile.empty() &&
        !sim::WriteFileAtomically(options.simStateFile,
                                  sim::RenderStateFile({sim::NamedState{model.Config().name, model.State()}}))) {
        error = "cannot write " + options.simStateFile;
        return false;
    }
    return true;
}

}  // namespace vm
