#pragma once
// ModemManager, the mobile broadband service of most Linux desktops, opens
// every serial port that appears for several seconds after plug-in and sends
// AT commands to it, looking for a modem. Meanwhile the port is busy to
// anyone else, and the board's command line echoes the commands back. These
// tell that apart from other trouble and say what to do. Plain C++: the
// serial port and the command-line programs share them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sky {

struct UsbId {
    uint16_t vendor;
    uint16_t product;
};

// The USB serial adapters of the board and of the radio modems sold with it.
// packaging/70-skystation-modemmanager.rules names the same adapters (a test
// keeps the two lists equal).
inline constexpr UsbId kBoardUsbAdapters[] = {
    {0x0403, 0x6001},  // FTDI FT232R
    {0x0403, 0x6015},  // FTDI FT230X / FT231X
    {0x10c4, 0xea60},  // Silicon Labs CP210x
    {0x1a86, 0x7523},  // WCH CH340
    {0x067b, 0x2303},  // Prolific PL2303
};

// Watches the first bytes received after a port opened for an AT command
// ("AT", "ATE0", "AT+GCAP", ...) at the start of a line, ended by a carriage
// return: what the board's command line echoes while ModemManager probes it.
class ModemProbeWatch {
public:
    // Only the start of a connection is watched, so that telemetry that
    // happens to hold the bytes "AT\r" later on is not taken for a probe.
    static constexpr size_t kWatchedBytes = 4096;

    // Answers true once: for the bytes that complete the first command.
    bool Feed(std::span<const uint8_t> bytes);
    bool Seen() const { return seen_; }

private:
    enum class State { kLineStart, kA, kCommand, kOther };
    State state_ = State::kLineStart;
    size_t fed_ = 0;
    bool seen_ = false;
};

// A process that has a device open.
struct PortHolder {
    int pid;
    std::string program;  // its name in proc/PID/comm
};

// The errno of opening device_path for reading and writing, as the serial
// port does (0: it opens). EBUSY: another program holds it exclusively.
int OpenErrno(const std::string& device_path);

// The processes that have device_path open, as far as proc_root (/proc)
// shows them: an ordinary user sees only their own processes' files.
std::vector<PortHolder> PortHolders(const std::string& device_path,
                                    const std::string& proc_root = "/proc");

bool ModemManagerRunning(const std::string& proc_root = "/proc");

// The vendor and product of the USB adapter behind a serial device, from
// sys_root (/sys); none for a device that is not a USB adapter.
std::optional<UsbId> UsbIdOfTty(const std::string& device_path,
                                const std::string& sys_root = "/sys");

// The command that tells ModemManager to leave one adapter alone for good.
std::string ModemManagerIgnoreCommand(UsbId adapter);

// What to tell a user whose port device_path would not open with open_errno:
// empty unless the port is busy (EBUSY); then who holds it and what to do,
// with ModemManager named when it is the holder or may be.
std::string BusyPortAdvice(const std::string& device_path, int open_errno,
                           const std::string& proc_root = "/proc",
                           const std::string& sys_root = "/sys");

// What to tell a user when AT commands came back from a freshly opened port.
std::string ModemProbeAdvice(const std::string& device_path, const std::string& sys_root = "/sys");

}  // namespace sky
