#pragma once
// How the payload loader asks the user for a payload file: the front end's
// open-file dialog behind a callback, so the loader knows no window.

#include <functional>
#include <optional>
#include <string>

struct OpenFileRequest {
    std::string title;  // string 113
    std::string defaultExtension = "bin";
    std::string initialName = "*.bin";
    std::string filterName = "Firmware Files (*.bin)";
};

// The chosen file's name; nullopt when the user cancels.
using FileChooser = std::function<std::optional<std::string>(const OpenFileRequest&)>;
