#pragma once
// The message boxes a run can show, and what the user can answer.

enum class BoxType { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };
