/*
 * Closes a frame in place, so the length byte must be set before the check byte that covers it.
 */
#include "link/packet_builder.h"

namespace sky {

void TPacketBuilder::SendPacket() {
    // A 3-byte body leaves length_ at 5, so 4 is stored: the body plus the check byte.
    buffer_[1] = static_cast<uint8_t>(length_ - 1);
    buffer_[length_] = check_ ^ buffer_[1];
    ++length_;
    if (!overflow_ && !Refused() && port_ != nullptr && port_->IsOpen()) port_->Write(LastFrame());
    ++stats_.packets_sent;
}

}  // namespace sky
