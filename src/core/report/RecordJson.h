#pragma once
// The run's record as JSON: the result file of any run (its schema is
// docs/result.schema.json), and the listing or check printed with --json,
// which are the same document.

#include "update/RunRecord.h"

#include <string>

// Two-space indented, ending in a line feed.
std::string RenderRecordJson(const RunRecord& record);
