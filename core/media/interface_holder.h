#pragma once

#include <string>
#include <vector>

namespace quillomar {

struct USBDevice;

// Who holds a phone's still-image interface when the phone will not open: a named program,
// nobody, or the desktop's camera service (GVFS's MTP and gphoto2 daemons).
class InterfaceHolder {
public:
    enum class Kind { app, free, cameraService };

    static InterfaceHolder app(std::string name) { return InterfaceHolder(Kind::app, std::move(name)); }
    static InterfaceHolder free() { return InterfaceHolder(Kind::free, {}); }
    static InterfaceHolder cameraService() { return InterfaceHolder(Kind::cameraService, {}); }

    Kind kind() const { return kind_; }
    // The program's name for `app`; empty otherwise.
    const std::string& appName() const { return name_; }

    // The holder of the first phone in `devices` whose still-image interface has an owner with a
    // usable name; free when there is none. Defined with the USB inventory in core/device.
    static InterfaceHolder holdingAPhone(const std::vector<USBDevice>& devices);

    bool operator==(const InterfaceHolder&) const = default;

private:
    InterfaceHolder(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
    Kind kind_;
    std::string name_;
};

} // namespace quillomar
