#pragma once
// Bytes from a file shown in a message: control characters (and bytes that
// are not UTF-8) appear as \xNN, so a file cannot drive the terminal that
// shows the message.

#include <string>
#include <string_view>

namespace sky::voice {

std::string ShownText(std::string_view bytes);

}  // namespace sky::voice
