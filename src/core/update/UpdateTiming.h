#pragma once
// The update's waits and retry budgets, named once. Seconds are waited with
// the window's messages dispatched in between; milliseconds are plain sleeps.

#include <cstdint>

namespace UpdateTiming {

// A wait in seconds sleeps one second at a time, dispatching messages after each.
inline constexpr std::uint32_t SecondStepMs = 1000;

// Restarts a cycle may spend on controllers that don't answer GetId or stay
// in their bootloader; the bootloader gets one of them, the first.
inline constexpr std::int32_t CycleRetryBudget = 3;
// After a status message the user should read (not in silent runs).
inline constexpr std::int32_t MessageSeconds = 5;
// After a controller was restarted because it did not answer GetId.
inline constexpr std::int32_t IdentifyRestartSeconds = 5;
// Between looks for a controller that is re-enumerating.
inline constexpr std::int32_t RescanSeconds = 3;
// Searches for a controller leaving its bootloader, entering it, or coming back after it.
inline constexpr int BootloaderExitAttempts = 6;
inline constexpr int BootloaderSearchAttempts = 6;
inline constexpr int RediscoveryAttempts = 6;
// Opening a controller that was found again: attempts and the pause before each.
inline constexpr int ReopenAttempts = 15;
inline constexpr std::uint32_t ReopenPauseMs = 2000;
// The error report's search for a controller to put back into service.
inline constexpr int RecoveryAttempts = 15;
inline constexpr std::uint32_t RecoveryPauseMs = 1000;

// Downloading: before the first page, the busy polls of a page, and the pause
// before the pieces and SetPage go again after "not done".
inline constexpr std::uint32_t FirstPagePauseMs = 3000;
inline constexpr int SetPageSends = 3;
inline constexpr int BusyPolls = 20;
inline constexpr std::uint32_t BusyPollPauseMs = 100;
inline constexpr std::uint32_t ResendPauseMs = 500;
// After the last page, before the controller is brought back into service.
inline constexpr std::int32_t AfterDownloadSeconds = 2;

// In-place finish: after ReadyToCommit, and around Commit.
inline constexpr std::uint32_t AfterReadyToCommitMs = 1000;
inline constexpr std::uint32_t BeforeCommitMs = 2000;
inline constexpr std::uint32_t AfterCommitMs = 1000;

// Settings blocks: attempts of one block transfer, the pause between them,
// and the wait before the restart that applies them.
inline constexpr int BlockAttempts = 3;
inline constexpr std::int32_t BlockRetrySeconds = 1;
inline constexpr std::int32_t BeforeSettingsRestartSeconds = 3;
// After the restart of a controller whose settings are not carried over.
inline constexpr std::int32_t AfterRestartSeconds = 3;

}  // namespace UpdateTiming
