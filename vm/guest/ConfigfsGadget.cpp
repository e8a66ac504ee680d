/*
 * Builds a configfs gadget tree one step at a time and records each directory and link in made_,
 * so the destructor can undo exactly what succeeded. Create then mounts FunctionFS at
 * /dev/ffs-name, opens its ep0 and writes the descriptor and string blobs. SetIdentity writes the
 * device IDs while the gadget is unbound, and Bind and Unbind attach it to, or detach it from, the
 * chosen controller through the UDC file.
 */
#include "vm/guest/ConfigfsGadget.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vm {
namespace {

constexpr const char* GadgetRoot = "/sys/kernel/config/usb_gadget/";
constexpr const char* UdcClass = "/sys/class/udc";

// Must run right after the failing call, before any other call can change errno.
std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteText(const std::string& path, const std::string& text, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = Reason(path);
        return false;
    }
    const ssize_t written = ::write(fd, text.data(), text.size());
    const bool ok = written == static_cast<ssize_t>(text.size());
    if (!ok) error = Reason(path);
    ::close(fd);
    return ok;
}

// Repeats partial writes and retries on EINTR; a zero-byte write counts as failure, so the loop
// cannot spin forever.
bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// For example, 0x0106 becomes "0x0106"; the text needs 7 bytes including the terminator, so 8 is
// enough.
std::string Hex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
    return text;
}

// Sorting makes the choice independent of directory order. The error_code overload does not throw:
// a missing class directory leaves the list empty, and Create reports the empty name.
std::string FirstUdc() {
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(UdcClass, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string{} : names.front();
}

}  // namespace

ConfigfsGadget::ConfigfsGadget(std::string name)
    : name_(std::move(name)), root_(GadgetRoot + name_), mountPoint_("/dev/ffs-" + name_) {}

std::unique_ptr<ConfigfsGadget> ConfigfsGadget::Create(const std::string& name,
                                                       const std::vector<std::uint8_t>& descriptors,
                                                       const std::vector<std::uint8_t>& strings, std::string& error) {
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    std::unique_ptr<ConfigfsGadget> gadget(new ConfigfsGadget(name));
    ConfigfsGadget& g = *gadget;
    g.udc_ = FirstUdc();
    if (g.udc_.empty()) {
        error = std::string("no USB device controller in ") + UdcClass;
        return nullptr;
    }
    // A path is recorded only after mkdir succeeds, so the destructor never removes a directory
    // this object did not make.
    const auto makeDir = [&](const std::string& path) {
        if (::mkdir(path.c_str(), 0755) != 0) {
            error = Reason("mkdir " + path);
            return false;
        }
        g.made_.push_back(path);
        return true;
    };
    const std::string function = g.root_ + "/functions/ffs." + name;
    const std::string config = g.root_ + "/configs/c.1";
    const std::string link = config + "/ffs." + name;
    // The chain stops at the first failing step, leaving its message in error. Returning nullptr
    // then destroys gadget, which removes the directories made so far; attribute writes are not
    // recorded in made_.
    const bool made = makeDir(g.root_) && WriteText(g.root_ + "/bcdUSB", "0x0200", error) &&
                      makeDir(g.root_ + "/strings/0x409") &&
                      WriteText(g.root_ + "/strings/0x409/manufacturer", "ZQ virtual machine", error) &&
                      WriteText(g.root_ + "/strings/0x409/product", "Emulated touch controller", error) &&
                      WriteText(g.root_ + "/strings/0x409/serialnumber", "ZQVM0001", error) && makeDir(config) &&
                      WriteText(config + "/bmAttributes", "0x80", error) &&
                      WriteText(config + "/MaxPower", "100", error) && makeDir(function);
    if (!made) return nullptr;
    // The link puts the function into configuration c.1.
    if (::symlink(function.c_str(), link.c_str()) != 0) {
        error = Reason("symlink " + link);
        return nullptr;
    }
    g.made_.push_back(link);
    // The mount point is made after the link, so the reverse-order cleanup removes it first, once
    // it has been unmounted.
    if (!makeDir(g.mountPoint_)) return nullptr;
    // The mount source is the function's instance name, which ties this FunctionFS mount to the
    // ffs.name function made above.
    if (::mount(name.c_str(), g.mountPoint_.c_str(), "functionfs", 0, nullptr) != 0) {
        error = Reason("mount functionfs " + g.mountPoint_);
        return nullptr;
    }
    // Set only after a successful mount, so the destructor unmounts only a real mount.
    g.mounted_ = true;
    const std::string ep0 = g.mountPoint_ + "/ep0";
    g.ep0_ = ::open(ep0.c_str(), O_RDWR | O_CLOEXEC);
    if (g.ep0_ < 0) {
        error = Reason(ep0);
        return nullptr;
    }
    // FunctionFS expects the descriptors on ep0 before the strings; this order cannot be swapped.
    if (!WriteAll(g.ep0_, descriptors)) {
        error = Reason("descriptors to " + ep0);
        return nullptr;
    }
    if (!WriteAll(g.ep0_, strings)) {
        error = Reason("strings to " + ep0);
        return nullptr;
    }
    return gadget;
}

ConfigfsGadget::~ConfigfsGadget() {
    std::string ignored;
    // Unbinding first takes the device off the bus before ep0 closes and the mount goes away.
    if (bound_) Unbind(ignored);
    if (ep0_ >= 0) ::close(ep0_);
    if (mounted_) ::umount(mountPoint_.c_str());
    // Remove in the reverse order of making: the mount point, the link out of
    // the configuration, the function, the configuration, the gadget last.
    for (auto path = made_.rbegin(); path != made_.rend(); ++path) {
        // unlink succeeds for the symlink; directories refuse unlink and are removed with rmdir
        // instead.
        if (::unlink(path->c_str()) != 0) ::rmdir(path->c_str());
    }
}

bool ConfigfsGadget::SetIdentity(const GadgetIdentity& identity, std::string& error) {
    // Stops at the first failed write, leaving any earlier IDs already changed.
    return WriteText(root_ + "/idVendor", Hex16(identity.vendorId), error) &&
           WriteText(root_ + "/idProduct", Hex16(identity.productId), error) &&
           WriteText(root_ + "/bcdDevice", Hex16(identity.release), error);
}

bool ConfigfsGadget::Bind(std::string& error) {
    // bound_ becomes true only after the controller name is written successfully.
    if (!WriteText(root_ + "/UDC", udc_, error)) return false;
    bound_ = true;
    return true;
}

bool ConfigfsGadget::Unbind(std::string& error) {
    // Writing a newline to UDC detaches the gadget from its controller.
    if (!WriteText(root_ + "/UDC", "\n", error)) return false;
    bound_ = false;
    return true;
}

}  // namespace vm
