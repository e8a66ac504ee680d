#pragma once
// A USB gadget made through configfs with one configuration holding one
// FunctionFS function, on the first USB device controller of the system
// (dummy_hcd's, in the virtual machine). It owns the function's ep0, into
// which the descriptors are written, and through which the control requests
// arrive. Binding the gadget puts the device on the bus; unbinding takes it
// off. The device descriptor's IDs may change while it is off the bus.
// Destroying the object unbinds, unmounts and removes everything it made.

#include "vm/guest/FunctionFsDescriptors.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vm {

struct GadgetIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t release = 0;  // bcdDevice
};

class ConfigfsGadget {
public:
    static std::unique_ptr<ConfigfsGadget> Create(const std::string& name, const std::vector<std::uint8_t>& descriptors,
                                                  const std::vector<std::uint8_t>& strings, std::string& error);
    ~ConfigfsGadget();
    ConfigfsGadget(const ConfigfsGadget&) = delete;
    ConfigfsGadget& operator=(const ConfigfsGadget&) = delete;

    int Ep0() const { return ep0_; }
    bool SetIdentity(const GadgetIdentity& identity, std::string& error);
    bool Bind(std::string& error);
    bool Unbind(std::string& error);

private:
    explicit ConfigfsGadget(std::string name);

    std::string name_;
    std::string root_;
    std::string mountPoint_;
    std::string udc_;
    std::vector<std::string> made_;  // paths to remove, in the order made
    bool mounted_ = false;
    bool bound_ = false;
    int ep0_ = -1;
};

}  // namespace vm
