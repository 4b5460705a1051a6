/*
 * Checks that LoadBoardCodes() saves defaults for absent codes and lets stored ones win.
 */
#include "store/board_code_settings.h"

#include <gtest/gtest.h>

#include "store/settings_store.h"
#include "tests/support/temp_folder.h"

namespace sky {
namespace {

TEST(BoardCodeSettings, DefaultsAreWrittenOnceAndStoredCodesWin) {
    test::TempFolder folder;
    SettingsStore store(folder.File("tq_data"));
    ASSERT_TRUE(store.OpenStore());
    EXPECT_EQ(LoadBoardCodes(store), BoardCodes{});
    // The fallback 0 would show if the first load had not written the default.
    EXPECT_EQ(store.LoadInt(kBootloaderEntryCodeKey, 0),
              static_cast<int32_t>(kDefaultBootloaderEntryCode));

    // Codes with the top bit set keep their 32-bit pattern.
    store.SaveInt(kFlashWriteCodeKey, static_cast<int32_t>(0xDEADBEEFu));
    BoardCodes codes = LoadBoardCodes(store);
    // Stored as the signed value -559038737, it must come back with the same 32 bits.
    EXPECT_EQ(codes.flash_write, 0xDEADBEEFu);
    EXPECT_EQ(codes.restore_defaults, kDefaultRestoreDefaultsCode);
}

}  // namespace
}  // namespace sky
