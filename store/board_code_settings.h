#pragma once
// The three board codes as settings, so a station can match a board whose
// codes differ from the built-in ones without a rebuild. Stored as integers
// (the 32-bit pattern of the code); defaults are the board's own.

#include <cstdint>

#include "base/board_codes.h"
#include "store/settings_access.h"

namespace sky {

struct BoardCodes {
    uint32_t restore_defaults = kDefaultRestoreDefaultsCode;
    uint32_t bootloader_entry = kDefaultBootloaderEntryCode;
    uint32_t flash_write = kDefaultFlashWriteCode;
    bool operator==(const BoardCodes&) const = default;
};

inline constexpr const char* kRestoreDefaultsCodeKey = "Restore defaults code";
inline constexpr const char* kBootloaderEntryCodeKey = "Bootloader entry code";
inline constexpr const char* kFlashWriteCodeKey = "Flash write code";

// Loads the three codes; a missing key is written with its default.
BoardCodes LoadBoardCodes(SettingsAccess& settings);

}  // namespace sky
