/*
 * Decides whether a display can be reached, checking in order. A QT_QPA_PLATFORM value is taken as
 * given, then a WAYLAND_DISPLAY whose socket exists, then a DISPLAY that an X server answers.
 * Every variable is read through the given lookup, and an empty value counts as unset.
 */
#include "qt/DisplayProbe.h"

#include <sys/stat.h>

#include <string>

#ifdef ZQ_HAVE_XCB
#include "linux/LazySymbol.h"

#include <xcb/xcb.h>
#endif

namespace {

// A missing lookup, a null result and an empty string all come back as null, so callers test only
// for null.
const char* Value(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment ? environment(name) : nullptr;
    return value && *value ? value : nullptr;
}

// libxcb is loaded only when an X display is to be asked: a run that shows
// no window maps none of it. Without it, Qt finds out.
bool XServerAnswers(const char* display) {
#ifdef ZQ_HAVE_XCB
    // The statics are initialised on the first call only, so later probes reuse the same three
    // lookups.
    static const auto connect = LazySymbol<decltype(xcb_connect)>("libxcb.so.1", "xcb_connect");
    static const auto hasError =
        LazySymbol<decltype(xcb_connection_has_error)>("libxcb.so.1", "xcb_connection_has_error");
    static const auto disconnect = LazySymbol<decltype(xcb_disconnect)>("libxcb.so.1", "xcb_disconnect");
    // If any of the three functions is unavailable, the display counts as reachable and Qt's own
    // start decides.
    if (!connect || !hasError || !disconnect) return true;
    xcb_connection_t* connection = connect(display, nullptr);
    // A returned connection can still be in an error state; only a non-null connection without
    // error counts as an answer, and it is disconnected either way.
    const bool answers = connection && hasError(connection) == 0;
    if (connection) disconnect(connection);
    return answers;
#else
    (void)display;
    return true;  // nothing to ask with: Qt finds out
#endif
}

bool WaylandSocketExists(const EnvironmentLookup& environment, const std::string& name) {
    std::string path = name;
    // A relative name lives under XDG_RUNTIME_DIR, and without that variable the socket counts as
    // absent; the name is never empty here, because Value drops empty values.
    if (path.front() != '/') {
        const char* runtime = Value(environment, "XDG_RUNTIME_DIR");
        if (!runtime) return false;
        path = std::string(runtime) + "/" + name;
    }
    struct stat info {};
    // Only a socket counts: a regular file or directory of that name does not.
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

bool DisplayReachable(const EnvironmentLookup& environment) {
    if (Value(environment, "QT_QPA_PLATFORM")) return true;
    // A missing Wayland socket falls through to the X check instead of ending the probe.
    if (const char* wayland = Value(environment, "WAYLAND_DISPLAY")) {
        if (WaylandSocketExists(environment, wayland)) return true;
    }
    if (const char* display = Value(environment, "DISPLAY")) return XServerAnswers(display);
    return false;
}
