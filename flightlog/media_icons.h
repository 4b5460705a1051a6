#pragma once
// The standard media symbols of the recorder's buttons, drawn so they look
// the same whatever icon theme or font the system has.

#include <QIcon>

namespace sky::console {

enum class MediaSymbol { eject, pause, play, stop, record, rewind, fast_forward };

QIcon MediaIcon(MediaSymbol symbol);

}  // namespace sky::console
