#pragma once
// The three codes the board checks before a destructive command. They must
// match the board in use; the station keeps them as settings whose defaults
// are these values, and the simulated board checks the same defaults. They
// live in base/ because the link (flash transfer) and the settings store both
// need them, and neither of those includes the other.

#include <cstdint>

namespace sky {

constexpr uint32_t kDefaultRestoreDefaultsCode = 0x52535444;  // type 25
constexpr uint32_t kDefaultBootloaderEntryCode = 0x424F4F54;  // type 60
constexpr uint32_t kDefaultFlashWriteCode = 0x464C5348;       // types 57 and 58, write request

}  // namespace sky
