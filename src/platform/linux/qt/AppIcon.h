#pragma once
// The application icon, drawn here in every size a desktop asks for: a touch
// panel whose screen takes in a downward arrow over a progress bar.

#include <QIcon>

QIcon ApplicationIcon();
