/*
 * Finds out why a serial port is busy or echoes modem commands, and words the advice for the user.
 * ModemProbeWatch is a small state machine fed with received bytes; the other functions keep no
 * state and read the proc and sys trees afresh at each call. BusyPortAdvice combines the process
 * scans with the USB lookup, and both advice functions end with the text from StayAwayLines. File
 * system errors are not reported: a folder that cannot be read counts as holding nothing.
 */
#include "platform/modem_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace sky {

namespace fs = std::filesystem;

namespace {

// The bytes allowed after "AT" in a command. Lower-case letters and spaces are not among them, so
// a line of text such as "AT home" is not taken for a command.
bool IsCommandByte(uint8_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '+' || b == '&' || b == '%' ||
           b == '^' || b == '$' || b == '*' || b == '#' || b == '=' || b == '?' || b == ',' ||
           b == '_';
}

// Gives an empty string when the file cannot be read, which callers treat like a value that does
// not match.
std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Keeps leading zeros (0x0403 gives "0403"), because udev compares these attributes as text.
std::string Hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// Takes exactly four hex digits, so a missing file (an empty line) gives none. "0403" builds up as
// 0, 4, 64, 1027, which is 0x0403.
std::optional<uint16_t> ReadHex4(const fs::path& file) {
    const std::string text = FirstLine(file);
    if (text.size() != 4) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<uint16_t>(value);
}

// The device file behind a path, links (/dev/serial/by-id/...) followed.
fs::path RealDevice(const std::string& device_path) {
    std::error_code error;
    fs::path real = fs::canonical(device_path, error);
    return error ? fs::path(device_path) : real;
}

// Starts in lower case and without a subject because callers append it to a sentence they have
// begun. Without a known USB adapter no rule can be written for it, so the advice is to stop the
// service instead.
std::string StayAwayLines(const std::string& device_path, const std::string& sys_root) {
    const std::optional<UsbId> adapter = UsbIdOfTty(device_path, sys_root);
    if (!adapter) {
        return "connect again in a moment, or stop it while you fly with\n"
               "    sudo systemctl stop ModemManager";
    }
    return "connect again in a moment, or keep it away from this adapter for good with\n    " +
           ModemManagerIgnoreCommand(*adapter) + "\nand plug the adapter in again.";
}

}  // namespace

// The state and the byte count carry over between calls, so a command may arrive split: "A" in one
// call and "T\r" in the next still answers true. The start of the stream counts as the start of a
// line.
bool ModemProbeWatch::Feed(std::span<const uint8_t> bytes) {
    if (seen_) return false;
    for (uint8_t b : bytes) {
        // Counted over all calls: a command whose carriage return comes after the first
        // kWatchedBytes bytes is not reported.
        if (fed_ >= kWatchedBytes) return false;
        ++fed_;
        const bool line_end = b == '\r' || b == '\n';
        switch (state_) {
            case State::kLineStart:
                state_ = b == 'A' ? State::kA : line_end ? State::kLineStart : State::kOther;
                break;
            case State::kA:
                state_ = b == 'T' ? State::kCommand : line_end ? State::kLineStart : State::kOther;
                break;
            case State::kCommand:
                // Must be tested before IsCommandByte, which does not accept the carriage return
                // and would send the line to kOther.
                if (b == '\r') {
                    seen_ = true;
                    return true;
                }
                state_ = IsCommandByte(b) ? State::kCommand
                         : b == '\n'      ? State::kLineStart
                                          : State::kOther;
                break;
            case State::kOther:
                if (line_end) state_ = State::kLineStart;
                break;
        }
    }
    return false;
}

int OpenErrno(const std::string& device_path) {
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the port
    // from becoming the controlling terminal of this process.
    const int fd = ::open(device_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

std::vector<PortHolder> PortHolders(const std::string& device_path, const std::string& proc_root) {
    std::vector<PortHolder> holders;
    // The links in proc/PID/fd name the real device file, so a by-id path has to be resolved
    // before it can be compared with them.
    const fs::path device = RealDevice(device_path);
    std::error_code error;
    for (fs::directory_iterator process(proc_root, error), end; !error && process != end;
         process.increment(error)) {
        const std::string name = process->path().filename().string();
        // Only folders named by a number are processes; this check also ensures that std::stoi
        // below gets nothing but digits.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fd_error;
        // When the fd folder cannot be read, fd_error ends this loop at once and the scan goes on
        // with the next process.
        for (fs::directory_iterator fd(process->path() / "fd", fd_error), fd_end;
             !fd_error && fd != fd_end; fd.increment(fd_error)) {
            std::error_code link_error;
            const fs::path target = fs::read_symlink(fd->path(), link_error);
            if (link_error || target != device) continue;
            holders.push_back({std::stoi(name), FirstLine(process->path() / "comm")});
            // A process is listed once, however many descriptors it has on the device.
            break;
        }
    }
    return holders;
}

bool ModemManagerRunning(const std::string& proc_root) {
    std::error_code error;
    for (fs::directory_iterator process(proc_root, error), end; !error && process != end;
         process.increment(error)) {
        const std::string name = process->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Reads only comm, which other users may read too, so this can find the service where
        // PortHolders cannot see its open files.
        if (FirstLine(process->path() / "comm") == "ModemManager") return true;
    }
    return false;
}

std::optional<UsbId> UsbIdOfTty(const std::string& device_path, const std::string& sys_root) {
    // /sys/class/tty/NAME/device is the adapter's USB interface; the USB
    // device with its IDs is a folder or two above it.
    const fs::path tty = fs::path(sys_root) / "class" / "tty" / RealDevice(device_path).filename();
    std::error_code error;
    fs::path folder = fs::canonical(tty / "device", error);
    if (error) return std::nullopt;
    // Looks in the folder itself and up to three parents, nearest first, so the adapter's own IDs
    // are found before those of a hub it is plugged into. Both IDs must come from the same folder.
    for (int up = 0; up < 4 && folder.has_relative_path(); ++up, folder = folder.parent_path()) {
        const auto vendor = ReadHex4(folder / "idVendor");
        const auto product = ReadHex4(folder / "idProduct");
        if (vendor && product) return UsbId{*vendor, *product};
    }
    return std::nullopt;
}

// The single quotes hand the rule's double quotes to echo unchanged, and tee does the writing
// because a plain shell redirection would not run under sudo.
std::string ModemManagerIgnoreCommand(UsbId adapter) {
    return "echo 'ATTRS{idVendor}==\"" + Hex4(adapter.vendor) + "\", ATTRS{idProduct}==\"" +
           Hex4(adapter.product) +
           "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"' | "
           "sudo tee -a /etc/udev/rules.d/70-skystation-local.rules";
}

// Goes from the surest answer to the vaguest: ModemManager seen holding the port, another program
// seen holding it, ModemManager merely running, and last an unnamed program.
std::string BusyPortAdvice(const std::string& device_path, int open_errno,
                           const std::string& proc_root, const std::string& sys_root) {
    if (open_errno != EBUSY) return {};
    const std::vector<PortHolder> holders = PortHolders(device_path, proc_root);
    // All holders are searched for ModemManager before the first one is named, as the order of the
    // list says nothing about which one matters.
    for (const PortHolder& holder : holders) {
        if (holder.program == "ModemManager") {
            return "ModemManager is probing " + device_path +
                   " for a modem, as it does for a few seconds after plug-in: " +
                   StayAwayLines(device_path, sys_root);
        }
    }
    if (!holders.empty()) {
        return "The port " + device_path + " is in use by " + holders.front().program +
               " (process " + std::to_string(holders.front().pid) +
               "): close it there and connect again.";
    }
    // Reached only when no holder was visible, hence the "most likely" in the text.
    if (ModemManagerRunning(proc_root)) {
        return "The port " + device_path +
               " is busy, most likely because ModemManager is probing it for a modem, as it "
               "does for a few seconds after plug-in: " +
               StayAwayLines(device_path, sys_root);
    }
    return "The port " + device_path +
           " is in use by another program: close it there and connect again.";
}

std::string ModemProbeAdvice(const std::string& device_path, const std::string& sys_root) {
    return "ModemManager sent modem commands to the board on " + device_path +
           ", as it does for a few seconds after plug-in; the board may have taken them as "
           "its own. Disconnect and " +
           StayAwayLines(device_path, sys_root);
}

}  // namespace sky
