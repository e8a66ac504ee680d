/*
 * Runs the program's silent update against a simulation session built from a generated scenario,
 * and times the thread's CPU around it. When recorded, every channel the host creates is wrapped
 * in a RecordingChannel. That channel, its walks and the payload-loaded hook all append to one
 * CallLog, each call with its virtual time and answer. Replay then plays that log twice: first
 * into EmptyChannel, then into a channel of a fresh session. Before each call it moves the clock
 * to the recorded time, and it reports each replay's CPU plus the first call answered differently.
 */
#include "bench/BenchRun.h"

#include "FakeConsole.h"
#include "FakeResources.h"
#include "FakeWindow.h"
#include "LoopWindow.h"
#include "app/CZQ_UEFI_CapsuleApp.h"
#include "e2e/SimRun.h"
#include "host/MemoryStateStore.h"
#include "host/VirtualClock.h"
#include "payload/PayloadImage.h"
#include "sim/Scenario.h"
#include "sim/SimulationSession.h"
#include "ui/ModalLoop.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace bench {

namespace {

// CPU used by the calling thread alone, not by the process, as nanoseconds: 2 s and 5 ns give
// 2'000'000'005.
std::int64_t ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// One entry per recorded kind of call; Play switches on it to make the same call again.
enum class Op : std::uint8_t {
    OpenDriver,
    OpenDevice,
    Close,
    Read,
    Write,
    Control,
    Attributes,
    ValueCaps,
    GetFeature,
    SetFeature,
    OpenWalk,
    WalkMember,
    CloseWalk,
    PortOfDevice,
    PortOfDriverDevice,
    PayloadLoaded,  // the loader told the simulator its payload
};

// A recorded call; fields are shared between kinds, and only `answer` and `answerText` are
// compared on replay.
struct Call {
    Op op = Op::Close;
    std::uint64_t atMs = 0;   // the virtual time the call was made at
    std::int64_t handle = 0;  // or the walk's number
    std::int64_t value = 0;   // driver number, request kind, member index, open flags
    // The out buffer's size for Read, Control and GetFeature; for the two opens it carries the
    // open flags instead.
    std::uint32_t outSize = 0;
    bool wantsCount = false;          // a count pointer was passed
    std::vector<std::uint8_t> bytes;  // what was sent, or the buffer as it went in
    std::string text;                 // the path asked about
    std::int64_t answer = 0;          // the handle, truth value, walk status or count returned
    std::string answerText;           // the path or port returned
};

// Fills only the kind, time, handle and value; callers set the remaining fields before pushing.
Call Made(Op op, std::uint64_t atMs, std::int64_t handle = 0, std::int64_t value = 0) {
    Call call;
    call.op = op;
    call.atMs = atMs;
    call.handle = handle;
    call.value = value;
    return call;
}

}  // namespace

// Defined here so the header can forward-declare it, which is also why CallLogDeleter's body must
// live in this file.
class CallLog {
public:
    std::vector<Call> calls;
};

void CallLogDeleter::operator()(CallLog* log) const { delete log; }

namespace {

// Wraps an opened walk so each Member call and the walk's end are logged under the walk's number,
// which Play uses as an index.
class RecordingWalk final : public ZQ_HID_Walk {
public:
    RecordingWalk(std::unique_ptr<ZQ_HID_Walk> inner, CallLog& log, ZQ_Clock& clock, std::int64_t number)
        : inner_(std::move(inner)), log_(log), clock_(clock), number_(number) {}
    // Logged from the destructor body, which runs before `inner_` is destroyed, so CloseWalk lands
    // before the inner walk closes.
    ~RecordingWalk() override { log_.calls.push_back(Made(Op::CloseWalk, clock_.NowMs(), number_)); }
    HidWalkMember Member(std::uint32_t index) override {
        Call call = Made(Op::WalkMember, clock_.NowMs(), number_, index);
        HidWalkMember member = inner_->Member(index);
        // Both the status and the path are kept, so Play can compare each.
        call.answer = static_cast<std::int64_t>(member.status);
        call.answerText = member.path;
        log_.calls.push_back(std::move(call));
        return member;
    }

private:
    std::unique_ptr<ZQ_HID_Walk> inner_;
    CallLog& log_;
    ZQ_Clock& clock_;
    std::int64_t number_;
};

std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// The simulated channel with every call logged; what it returns is the
// simulated channel's, untouched.
class RecordingChannel final : public ZQ_IO {
public:
    // `walks` is one counter shared by every recording channel of a run, so walk numbers stay
    // unique across channels.
    RecordingChannel(std::unique_ptr<ZQ_IO> inner, CallLog& log, ZQ_Clock& clock, std::int64_t& walks)
        : inner_(std::move(inner)), log_(log), clock_(clock), walks_(walks) {}

    ZQ_Handle OpenDriver(int number, std::uint32_t flags) override {
        // The driver number goes in `value`; `outSize` carries the flags, which Play passes back
        // unchanged.
        Call call = Start(Op::OpenDriver, 0, number);
        call.outSize = flags;
        return Keep(std::move(call), inner_->OpenDriver(number, flags));
    }
    ZQ_Handle OpenDevice(const std::string& path, std::uint32_t flags) override {
        Call call = Start(Op::OpenDevice, 0, 0);
        call.outSize = flags;
        call.text = path;
        return Keep(std::move(call), inner_->OpenDevice(path, flags));
    }
    bool Close(ZQ_Handle handle) override { return Keep(Start(Op::Close, handle, 0), inner_->Close(handle)); }
    bool Read(ZQ_Handle handle, std::span<std::uint8_t> buffer, std::uint32_t* transferred) override {
        Call call = Start(Op::Read, handle, 0);
        call.outSize = static_cast<std::uint32_t>(buffer.size());
        // Copied before the inner call fills the buffer, so the log keeps its contents as they
        // went in; Play hands the same bytes back.
        call.bytes = Bytes(buffer);
        call.wantsCount = transferred != nullptr;
        return Keep(std::move(call), inner_->Read(handle, buffer, transferred));
    }
    bool Write(ZQ_Handle handle, std::span<const std::uint8_t> data, std::uint32_t* transferred) override {
        Call call = Start(Op::Write, handle, 0);
        call.bytes = Bytes(data);
        call.wantsCount = transferred != nullptr;
        return Keep(std::move(call), inner_->Write(handle, data, transferred));
    }
    bool Control(ZQ_Handle handle, int kind, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                 std::uint32_t* returned) override {
        // The request kind is kept in `value`; the out buffer's contents are not kept, only its
        // size.
        Call call = Start(Op::Control, handle, kind);
        call.bytes = Bytes(in);
        call.outSize = static_cast<std::uint32_t>(out.size());
        call.wantsCount = returned != nullptr;
        return Keep(std::move(call), inner_->Control(handle, kind, in, out, returned));
    }
    bool HidGetAttributes(ZQ_Handle handle, HidAttributes& attributes) override {
        return Keep(Start(Op::Attributes, handle, 0), inner_->HidGetAttributes(handle, attributes));
    }
    bool HidGetFeatureValueCaps(ZQ_Handle handle, std::uint16_t& count) override {
        return Keep(Start(Op::ValueCaps, handle, 0), inner_->HidGetFeatureValueCaps(handle, count));
    }
    bool HidGetFeature(ZQ_Handle handle, std::span<std::uint8_t> buffer) override {
        Call call = Start(Op::GetFeature, handle, 0);
        call.outSize = static_cast<std::uint32_t>(buffer.size());
        call.bytes = Bytes(buffer);
        return Keep(std::move(call), inner_->HidGetFeature(handle, buffer));
    }
    bool HidSetFeature(ZQ_Handle handle, std::span<const std::uint8_t> report) override {
        Call call = Start(Op::SetFeature, handle, 0);
        call.bytes = Bytes(report);
        return Keep(std::move(call), inner_->HidSetFeature(handle, report));
    }
    std::unique_ptr<ZQ_HID_Walk> OpenHidWalk(std::uint32_t& error) override {
        // The handle field holds the number the next walk will get; it is recorded even when the
        // open fails, but the counter only advances on success.
        Call call = Start(Op::OpenWalk, walks_, 0);
        std::unique_ptr<ZQ_HID_Walk> walk = inner_->OpenHidWalk(error);
        // Only success is recorded; `error` is returned to the caller but not logged.
        call.answer = walk ? 1 : 0;
        log_.calls.push_back(std::move(call));
        if (!walk) return walk;
        // Post-increment: the wrapper gets the same number the OpenWalk entry carries, and the
        // next walk gets the one after.
        return std::make_unique<RecordingWalk>(std::move(walk), log_, clock_, walks_++);
    }
    // Passed through without a log entry, so Play never replays it.
    std::string HidWalkFailureLine(std::uint32_t error) const override { return inner_->HidWalkFailureLine(error); }
    // Only the port text is logged; `answer` stays 0, and Play leaves its own answer at 0, so the
    // text alone decides a match.
    std::string PortPathOfDevice(const std::string& path) override {
        Call call = Start(Op::PortOfDevice, 0, 0);
        call.text = path;
        std::string port = inner_->PortPathOfDevice(path);
        call.answerText = port;
        log_.calls.push_back(std::move(call));
        return port;
    }
    std::string PortPathOfDriverDevice(int number) override {
        Call call = Start(Op::PortOfDriverDevice, 0, number);
        std::string port = inner_->PortPathOfDriverDevice(number);
        call.answerText = port;
        log_.calls.push_back(std::move(call));
        return port;
    }

private:
    // Stamped before the inner call runs, so `atMs` is the virtual time the call began, even if
    // the call moves the clock.
    Call Start(Op op, ZQ_Handle handle, std::int64_t value) { return Made(op, clock_.NowMs(), handle, value); }
    // Converts a bool or handle answer to int64, then appends after the inner call returns, so the
    // log follows return order.
    template <typename Answer>
    Answer Keep(Call call, Answer answer) {
        call.answer = static_cast<std::int64_t>(answer);
        log_.calls.push_back(std::move(call));
        return answer;
    }

    std::unique_ptr<ZQ_IO> inner_;
    CallLog& log_;
    ZQ_Clock& clock_;
    // A reference to RunRow's counter, which must outlive every channel the run creates.
    std::int64_t& walks_;
};

// A channel with nothing behind it, for the replay's own cost.
class EmptyWalk final : public ZQ_HID_Walk {
public:
    // A default member for every index, whatever the replay asks.
    HidWalkMember Member(std::uint32_t) override { return {}; }
};

// Every open gives handle 0, every bool call true, every port an empty string; its answers differ
// from a run's, so Replay discards its mismatch text.
class EmptyChannel final : public ZQ_IO {
public:
    ZQ_Handle OpenDriver(int, std::uint32_t) override { return 0; }
    ZQ_Handle OpenDevice(const std::string&, std::uint32_t) override { return 0; }
    bool Close(ZQ_Handle) override { return true; }
    bool Read(ZQ_Handle, std::span<std::uint8_t>, std::uint32_t*) override { return true; }
    bool Write(ZQ_Handle, std::span<const std::uint8_t>, std::uint32_t*) override { return true; }
    bool Control(ZQ_Handle, int, std::span<const std::uint8_t>, std::span<std::uint8_t>, std::uint32_t*) override {
        return true;
    }
    bool HidGetAttributes(ZQ_Handle, HidAttributes&) override { return true; }
    bool HidGetFeatureValueCaps(ZQ_Handle, std::uint16_t&) override { return true; }
    bool HidGetFeature(ZQ_Handle, std::span<std::uint8_t>) override { return true; }
    bool HidSetFeature(ZQ_Handle, std::span<const std::uint8_t>) override { return true; }
    std::unique_ptr<ZQ_HID_Walk> OpenHidWalk(std::uint32_t&) override { return std::make_unique<EmptyWalk>(); }
    std::string PortPathOfDevice(const std::string&) override { return {}; }
    std::string PortPathOfDriverDevice(int) override { return {}; }
};

// Plays `log` into `io`, keeping the clock where the run had it before each
// call; returns the thread CPU it took. The first call whose answer differs
// from the run's is named in `mismatch`.
std::int64_t Play(const CallLog& log, ZQ_IO& io, ZQ_Clock& clock, const std::function<void()>& payloadLoaded,
                  std::string& mismatch) {
    // Indexed by recorded walk number; a slot holds null after its CloseWalk or a failed open.
    std::vector<std::unique_ptr<ZQ_HID_Walk>> walks;
    std::vector<std::uint8_t> buffer;
    // One count variable lent to every call whose recorded caller asked for a count; what it
    // receives is never compared.
    std::uint32_t count = 0;
    // `size()` stands for no mismatch yet.
    std::size_t firstMismatch = log.calls.size();
    // Timing covers the whole loop, clock moves and buffer copies included; the empty replay pays
    // the same, so the difference is the channel's.
    const std::int64_t started = ThreadCpuNs();
    for (std::size_t i = 0; i < log.calls.size(); ++i) {
        const Call& call = log.calls[i];
        // The clock only moves forward. With a call at 1500 ms and the clock at 1200 ms, it sleeps
        // 300 ms. If earlier replayed calls already passed 1500 ms, it does not sleep.
        if (call.atMs > clock.NowMs()) clock.Sleep(static_cast<std::uint32_t>(call.atMs - clock.NowMs()));
        std::int64_t answer = 0;
        std::string answerText;
        // Passes a pointer only where the run did, since a channel may behave differently with a
        // null count.
        std::uint32_t* const counted = call.wantsCount ? &count : nullptr;
        switch (call.op) {
            case Op::OpenDriver: answer = io.OpenDriver(static_cast<int>(call.value), call.outSize); break;
            case Op::OpenDevice: answer = io.OpenDevice(call.text, call.outSize); break;
            case Op::Close: answer = io.Close(call.handle); break;
            case Op::Read:
                // Restores the in-buffer bytes as they went in during the run.
                buffer = call.bytes;
                answer = io.Read(call.handle, buffer, counted);
                break;
            case Op::Write: answer = io.Write(call.handle, call.bytes, counted); break;
            case Op::Control:
                // The run's out contents were not logged, so a zeroed buffer of the recorded size
                // stands in.
                buffer.assign(call.outSize, 0);
                answer = io.Control(call.handle, static_cast<int>(call.value), call.bytes, buffer, counted);
                break;
            case Op::Attributes: {
                // Out values are discarded; only the truth value is compared.
                HidAttributes attributes;
                answer = io.HidGetAttributes(call.handle, attributes);
                break;
            }
            case Op::ValueCaps: {
                std::uint16_t caps = 0;
                answer = io.HidGetFeatureValueCaps(call.handle, caps);
                break;
            }
            case Op::GetFeature:
                buffer = call.bytes;
                answer = io.HidGetFeature(call.handle, buffer);
                break;
            case Op::SetFeature: answer = io.HidSetFeature(call.handle, call.bytes); break;
            case Op::OpenWalk: {
                std::uint32_t error = 0;
                std::unique_ptr<ZQ_HID_Walk> walk = io.OpenHidWalk(error);
                answer = walk ? 1 : 0;
                // Grows the vector so walk number N indexes it; a failed open leaves null in its
                // slot, matching the recorded answer 0.
                if (walks.size() <= static_cast<std::size_t>(call.handle)) walks.resize(call.handle + 1);
                walks[call.handle] = std::move(walk);
                break;
            }
            case Op::WalkMember: {
                // WalkMember entries only exist for numbers whose recorded open succeeded, since
                // only then did a RecordingWalk exist.
                HidWalkMember member = walks[call.handle]->Member(static_cast<std::uint32_t>(call.value));
                answer = static_cast<std::int64_t>(member.status);
                answerText = std::move(member.path);
                break;
            }
            // Answers stay 0 on both sides, so these entries never count as mismatches.
            case Op::CloseWalk: walks[call.handle].reset(); break;
            case Op::PortOfDevice: answerText = io.PortPathOfDevice(call.text); break;
            case Op::PortOfDriverDevice: answerText = io.PortPathOfDriverDevice(static_cast<int>(call.value)); break;
            // Replays the hook at its place in the order; its answer stays 0, like the recorded
            // one.
            case Op::PayloadLoaded: payloadLoaded(); break;
        }
        // Only the first differing call is kept; the rest are still played so the CPU covers the
        // whole log. If calls 7 and 9 differ, the text names call 7.
        if (firstMismatch == log.calls.size() && (answer != call.answer || answerText != call.answerText))
            firstMismatch = i;
    }
    const std::int64_t spent = ThreadCpuNs() - started;
    // Left untouched when every answer matched, so Replay's `error` stays empty then.
    if (firstMismatch < log.calls.size())
        mismatch = "call " + std::to_string(firstMismatch) + " of " + std::to_string(log.calls.size()) +
                   " answered otherwise than in the run";
    return spent;
}

constexpr std::uint16_t OldProduct = 0x053F;
constexpr std::uint16_t NewVersion = 0x0106;

// Source and target are OldProduct and the version NewVersion; RunRow counts a controller updated
// only once it reports NewVersion.
TestPayload PayloadOf(const RowSetup& row) {
    TestPayload payload;
    payload.source = payload.target = OldProduct;
    payload.version = NewVersion;
    payload.pages = row.pages;
    payload.pageSize = row.pageSize;
    return payload;
}

// "A" when there is one controller, otherwise "A1", "A2" and so on: index 2 of three gives "A3".
std::string ControllerName(const RowSetup& row, unsigned index) {
    std::string name = "A";
    if (row.controllers > 1) name += std::to_string(index + 1);
    return name;
}

}  // namespace

// Concatenated JSON text. With 2 controllers it has two objects, A1 and A2, joined by a comma;
// with 0 the controllers array is empty. The controllers start at firmwareVersion 0x0105, which
// differs from NewVersion, so RunRow's check only passes after an update.
std::string ScenarioFor(const RowSetup& row, std::uint32_t latencyUs) {
    std::string json = R"({"resource":"payload.bin","transferLatencyUs":)" + std::to_string(latencyUs) +
                       R"(,"foreignHidInterfaces":)" + std::to_string(row.foreignHidInterfaces) + R"(,"controllers":[)";
    for (unsigned i = 0; i < row.controllers; ++i) {
        if (i > 0) json += ",";
        json += R"({"name":")" + ControllerName(row, i) +
                R"(","route":"hid","productId":"0x053F","firmwareVersion":"0x0105","pageSize":)" +
                std::to_string(row.pageSize) +
                R"(,"block1":"0102030405060708090a0b0c0d0e0f101112131415161718191a","block5":"a1b2c3d4"})";
    }
    return json + "]}";
}

// The file name must match the scenario's "resource" value, payload.bin.
void WritePayload(const RowSetup& row, const std::string& folder) {
    const std::vector<std::uint8_t> bytes = MakePayloadFile(PayloadOf(row));
    std::ofstream(folder + "/payload.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// The row's scenario as a simulation session; null with `error` set when it is refused.
std::unique_ptr<sim::SimulationSession> LoadSession(const RowSetup& row, std::uint32_t latencyUs,
                                                    const std::string& folder, std::string& error) {
    // The text comes straight from ScenarioFor; the second argument names it as the scenario file
    // in `folder`.
    sim::ScenarioResult parsed = sim::ParseScenario(ScenarioFor(row, latencyUs), folder + "/scenario.json");
    if (!parsed.scenario) {
        error = parsed.error;
        return nullptr;
    }
    sim::SimulationSession::LoadResult loaded = sim::SimulationSession::FromScenario(std::move(*parsed.scenario));
    // `error` is set only when no session came back, in which case null is returned.
    if (!loaded.session) error = loaded.error;
    return std::move(loaded.session);
}

}  // namespace

RunFigures RunRow(const RowSetup& row, std::uint32_t latencyUs, const std::string& folder, bool recorded) {
    RunFigures figures;
    std::unique_ptr<sim::SimulationSession> loaded = LoadSession(row, latencyUs, folder, figures.error);
    // On a refused scenario, `exitStatus` stays -1, `faultless` false and `error` holds the
    // reason.
    if (!loaded) return figures;
    sim::SimulationSession& session = *loaded;

    ModalLoop loop(session.Clock());
    LoopWindow window(loop);
    FakeConsole console;
    FakeResources resources;
    MemoryStateStore journal;
    DialogHost host = session.Host(window, console, resources);
    // A journal local to this call, so nothing it stores outlives the run.
    host.stateStore = &journal;
    // Captured by reference by every recording channel; it stays valid because the app's scope
    // closes before this function returns.
    std::int64_t walks = 0;
    if (recorded) {
        figures.calls.reset(new CallLog);
        CallLog& log = *figures.calls;
        // Every channel the app creates becomes a recorder around a fresh bus channel, all writing
        // into the same log.
        host.createChannel = [&session, &log, &walks] {
            return std::make_unique<RecordingChannel>(session.Bus().CreateChannel(), log, session.Clock(), walks);
        };
        // Keeps the previous hook by value as `told`, logs the event, then forwards. The log entry
        // therefore precedes anything the forwarded hook does.
        host.payloadLoaded = [&log, &session, told = host.payloadLoaded](const PayloadImage& payload) {
            log.calls.push_back(Made(Op::PayloadLoaded, session.Clock().NowMs()));
            told(payload);
        };
    }

    // Only the app's lifetime is timed; session setup before it and settling after it are not.
    const std::int64_t started = ThreadCpuNs();
    {
        // The block scope ends the app before the CPU is read, so its destruction is counted too.
        CZQ_UEFI_CapsuleApp app(host, [&](CZQ_UEFI_CapsuleDlg& dialog) {
            loop.Run(dialog, [&] { return session.WaitForClose([] { return true; }); });
        });
        // The same silent switch that TimeProcesses passes to the whole program.
        app.InitInstance("/s");
        figures.exitStatus = app.ExitInstance();
    }
    figures.threadCpuNs = ThreadCpuNs() - started;
    // Read before Settle, so whatever settling advances is not counted.
    figures.virtualMs = session.Clock().NowMs();

    session.Bus().Settle();
    figures.faultless = figures.exitStatus == 0;
    // Transfers are summed over every controller. A controller counts as updated only if present,
    // running, with its image installed and at NewVersion. The first one failing names the error.
    for (const sim::ControllerState& state : session.Bus().ControllerStates()) {
        figures.transfers += state.transfers;
        const bool updated = state.present && state.mode == sim::FirmwareMode::Running && state.imageInstalled &&
                             state.firmwareVersion == NewVersion;
        if (!updated && figures.error.empty()) figures.error = state.name + " does not run the new image";
        figures.faultless = figures.faultless && updated;
    }
    // A nonzero exit status replaces any controller message already in `error`.
    if (figures.exitStatus != 0) figures.error = "exit status " + std::to_string(figures.exitStatus);
    return figures;
}

ReplayFigures Replay(const RowSetup& row, std::uint32_t latencyUs, const std::string& folder, const CallLog& calls) {
    ReplayFigures figures;
    std::unique_ptr<sim::SimulationSession> loaded = LoadSession(row, latencyUs, folder, figures.error);
    if (!loaded) return figures;
    sim::SimulationSession& session = *loaded;
    FakeWindow window;
    FakeConsole console;
    FakeResources resources;
    const DialogHost host = session.Host(window, console, resources);
    PayloadImage payload;
    // Loaded independently of the log, because the replayed PayloadLoaded has to hand the host
    // hook a payload.
    if (!LoadEmbeddedPayload(payload, host.resources)) {
        figures.error = "the replay's payload did not load";
        return figures;
    }

    // The empty channel's answers differ from the run's by design, so its mismatch text is
    // discarded.
    std::string ignored;
    EmptyChannel empty;
    // A fresh clock for the empty replay, so it makes the same clock moves as the simulator
    // replay.
    VirtualClock emptyClock;
    figures.emptyNs = Play(
        calls, empty, emptyClock, [] {}, ignored);
    // The session's own, non-recording channel, so the replay measures the simulator without the
    // recorder's cost.
    const std::unique_ptr<ZQ_IO> channel = host.createChannel();
    figures.simulatorNs = Play(
        calls, *channel, session.Clock(), [&] { host.payloadLoaded(payload); }, figures.error);
    return figures;
}

}  // namespace bench
