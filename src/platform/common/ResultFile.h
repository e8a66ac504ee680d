#pragma once
// The result file: the run's record as JSON, written when the run ends to
// the file that --result names (Linux) or, failing that, ZQ_RESULT (both
// programs). It is written whole or not at all: the text goes to a file
// beside it that then takes its name, so a reader never sees half of it.

#include "common/StateFolder.h"
#include "update/RunRecord.h"

#include <optional>
#include <string>

// The file to write: `option` when given, else the environment's ZQ_RESULT; none when neither names one.
std::optional<std::string> ResultFilePath(const std::optional<std::string>& option,
                                          const EnvironmentValue& environment);

// Writes `record` to `path`; false with `error` in words when it cannot.
bool WriteResultFile(const std::string& path, const RunRecord& record, std::string& error);

// Writes `record` where `path` says, if it names a file; a failure is told
// on standard error (the run's exit status stays the run's).
void WriteResultIfAsked(const std::optional<std::string>& path, const RunRecord& record);
