#include "qt/DisplayProbe.h"

#include <sys/stat.h>

#include <string>

#ifdef ZQ_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

const char* Value(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment ? environment(name) : nullptr;
    return value && *value ? value : nullptr;
}

bool XServerAnswers(const char* display) {
#ifdef ZQ_HAVE_XCB
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool answers = connection && xcb_connection_has_error(connection) == 0;
    if (connection) xcb_disconnect(connection);
    return answers;
#else
    (void)display;
    return true;  // nothing to ask with: Qt finds out
#endif
}

bool WaylandSocketExists(const EnvironmentLookup& environment, const std::string& name) {
    std::string path = name;
    if (path.front() != '/') {
        const char* runtime = Value(environment, "XDG_RUNTIME_DIR");
        if (!runtime) return false;
        path = std::string(runtime) + "/" + name;
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

bool DisplayReachable(const EnvironmentLookup& environment) {
    if (Value(environment, "QT_QPA_PLATFORM")) return true;
    if (const char* wayland = Value(environment, "WAYLAND_DISPLAY")) {
        if (WaylandSocketExists(environment, wayland)) return true;
    }
    if (const char* display = Value(environment, "DISPLAY")) return XServerAnswers(display);
    return false;
}
