/*
 * Reads the three board codes from the settings, falling back to the built-in defaults.
 */
#include "store/board_code_settings.h"

namespace sky {
namespace {

// A code of 0x80000000 or more is stored as a negative number; the casts keep its bits.
uint32_t LoadCode(SettingsAccess& settings, const char* key, uint32_t def) {
    return static_cast<uint32_t>(settings.LoadInt(key, static_cast<int32_t>(def)));
}

}  // namespace

BoardCodes LoadBoardCodes(SettingsAccess& settings) {
    BoardCodes codes;
    codes.restore_defaults =
        LoadCode(settings, kRestoreDefaultsCodeKey, kDefaultRestoreDefaultsCode);
    codes.bootloader_entry =
        LoadCode(settings, kBootloaderEntryCodeKey, kDefaultBootloaderEntryCode);
    codes.flash_write = LoadCode(settings, kFlashWriteCodeKey, kDefaultFlashWriteCode);
    return codes;
}

}  // namespace sky
