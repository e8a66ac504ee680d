#pragma once
// The process's environment as UTF-8 text. The runtime's getenv gives the
// ANSI code page, in which a letter outside it (a user's name in the profile
// folder, for one) becomes '?'; the wide environment holds the real text.

// The variable's value, or null when it is not set. The text stays valid for
// the rest of the run (a lookup is never undone; the program makes a few).
const char* Utf8EnvironmentValue(const char* name);
