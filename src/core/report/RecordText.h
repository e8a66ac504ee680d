#pragma once
// The listing and the check as text for the terminal: one block per
// controller, then the outcome.

#include "update/RunRecord.h"

#include <string>

std::string RenderListText(const RunRecord& record);
std::string RenderCheckText(const RunRecord& record);
