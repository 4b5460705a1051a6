#pragma once

#include <SDL.h>

namespace sky {

// Starts one SDL subsystem. The programs have their own ways to end: SDL must
// not take over SIGINT and SIGTERM, or the first subsystem started would turn
// them into quit events that nobody reads and the program could not be stopped.
inline bool StartSdlSubsystem(Uint32 flags) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(flags) == 0;
}

}  // namespace sky
