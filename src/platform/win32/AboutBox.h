#pragma once
// The About box (template 100): icon, program name and version, a line about
// the program, and OK. Nothing else happens in it.

#include "win32/WindowsApi.h"

// Shows the About box modally, owned by `owner`.
void ShowAboutBox(HINSTANCE instance, HWND owner);
