/* Identifiers of the Windows program's resources and controls. Read by the
   resource compiler as well as by C++: plain #defines only. */
#ifndef ZQ_WIN32_RESOURCE_IDS_H
#define ZQ_WIN32_RESOURCE_IDS_H

#define IDD_ABOUTBOX 100
#define IDD_ZQ_UEFI_CAPSULE_DIALOG 102
#define IDR_MAINFRAME 128
#define IDR_FIRMWARE 129

#define IDC_STATUS_TEXT 1000
#define IDC_PROGRESS 1001

/* The About item of the system menu (a system command below 0xF000). */
#define IDM_ABOUTBOX 0x0010

#endif
