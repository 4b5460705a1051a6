#pragma once
// A link whose ports are serial ports on a pseudo-terminal: the test plays
// the board on the other side.

#include <QString>
#include <memory>
#include <vector>

#include "console/gcs_link.h"
#include "link/capture_port.h"
#include "link/message_types.h"
#include "platform/serial_port.h"
#include "tests/support/pty_pair.h"

namespace sky::test {}

namespace sky::console::test {

// The suite-wide helpers (temp folder, pseudo-terminal pair) with these.
using namespace ::sky::test;

// The request burst the station sends until the board identifies itself,
// with the first-run rate selections.
inline std::vector<uint8_t> DefaultPollBurst() {
    std::vector<uint8_t> burst;
    auto add = [&burst](std::vector<uint8_t> frame) {
        burst.insert(burst.end(), frame.begin(), frame.end());
    };
    add(EncodeFrame(0xA8, {}));
    add(EncodeFrame(0x98, {}));
    add(EncodeFrame(0x81, {}));
    add(EncodeFrame(32, {1}));  // attitude "5"
    add(EncodeFrame(30, {4}));  // radio inputs "2"
    add(EncodeFrame(31, {4}));  // servo outputs "2"
    add(EncodeFrame(33, {4}));  // navigation "2"
    add(EncodeFrame(34, {4}));  // GPS "2"
    add(EncodeFrame(36, {9}));  // power "1"
    add(EncodeFrame(42, {}));
    return burst;
}

// Firmware 1.2 build 6100: identifies the board without the outdated warning.
inline std::vector<uint8_t> VersionFrame() {
    return EncodeFrame(msg::kFirmwareVersion, {0, 1, 0, 2, 0x17, 0xD4});
}

// Opens every name as a serial port on the pty, except "missing".
inline GcsLink::PortFactory PtyFactory(PtyPair& pty) {
    return [&pty](const QString& name) -> std::unique_ptr<LinkPort> {
        if (name == "missing") return nullptr;
        return std::make_unique<SerialPort>(name == "SIM" ? pty.path() : name);
    };
}

}  // namespace sky::console::test
