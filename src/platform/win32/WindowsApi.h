#pragma once
// The Windows API headers the Windows program needs, in one place and one
// order. Include this after the core's headers: it removes the macros that
// would rename the core's own members (MessageBox, OpenFile's neighbours).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <winioctl.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <dbt.h>

// MinGW-w64's HID headers declare the hid.dll functions without C linkage.
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

#ifdef MessageBox
#undef MessageBox
#endif
