#pragma once
// The About box: the application icon, the product line and a second line,
// and an OK button that closes it. It has no behaviour of its own.

#include <QDialog>

class QIcon;

inline constexpr const char* AboutBoxTitle = "About ZQ_UEFI_Capsule";
inline constexpr const char* AboutProductLine = "ZQ_RArizur, Version 1.0.4";
inline constexpr const char* AboutSecondLine = "Touch firmware loader";

class CAboutDlg final : public QDialog {
public:
    CAboutDlg(QWidget* parent, const QIcon& icon);
};
