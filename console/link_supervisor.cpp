/*
 * Turns the link's running counters into per-second texts and sends the requests the station makes
 * unprompted. SecondTick and TenthTick carry the timing, so their callers must keep to one second
 * and 100 ms; home_ decides when a home request is due, and SendRequest puts it on the wire.
 */
#include "console/link_supervisor.h"

#include "link/message_types.h"

namespace sky::console {

// The default source returns empty rates, because calling an unset std::function would throw in
// HandshakePoll.
LinkSupervisor::LinkSupervisor(TLink& link)
    : link_(link), rates_([] { return TelemetryRateItems{}; }) {}

void LinkSupervisor::Connected() {
    silent_seconds_ = 0;
    home_.Connected();
}

LinkSecondTexts LinkSupervisor::SecondTick() {
    TLinkStats& stats = link_.stats;
    LinkSecondTexts texts;
    texts.bitrate = "Bitrate " + std::to_string(uint64_t{stats.bytes_received} * 8) + " bps";
    total_bytes_ += stats.bytes_received;
    stats.bytes_received = 0;
    // Unsigned subtraction stays right when the counter wraps: from 4294967295 to 1 gives 2.
    const uint32_t frames = stats.good_frames - last_good_frames_;
    texts.packets = "IN " + std::to_string(frames) + "pps OUT " +
                    std::to_string(stats.packets_sent - last_packets_sent_) + "pps";
    last_good_frames_ = stats.good_frames;
    last_packets_sent_ = stats.packets_sent;

    // Two quiet seconds show nothing; the third gives "(3 s)".
    silent_seconds_ = (!link_.flags.connected || frames > 0) ? 0 : silent_seconds_ + 1;
    if (silent_seconds_ >= kSilenceSeconds)
        texts.silence = "No data from the board (" + std::to_string(silent_seconds_) + " s)";

    // Polling after the counters are saved puts these packets into the next second's OUT figure.
    HandshakePoll();
    return texts;
}

void LinkSupervisor::HandshakePoll() {
    const TLinkFlags& flags = link_.flags;
    if (!flags.connected || flags.version_ok || flags.fw_busy) return;
    SendRequest({msg::kRequestCurrentModel});
    SendRequest({msg::kRequestBoardConfig});
    SendRequest({msg::kRequestVersion});
    SendTelemetryRates(link_.builder, rates_());
    SendRequest({msg::kModelNamesRequest});
}

void LinkSupervisor::TenthTick() {
    link_.flags.TickFlag = true;
    if (link_.flags.ConfigEchoGuard > 0) --link_.flags.ConfigEchoGuard;
    link_.flags.ConfigTickFlag = true;
    if (home_.TenthTick(link_.flags)) SendHomeRequest();
}

void LinkSupervisor::ArmStateArrived() {
    if (home_.ArmState(link_.flags, link_.telemetry.armed != 0)) SendHomeRequest();
}

void LinkSupervisor::AskHome() {
    if (home_.Ask(link_.flags)) SendHomeRequest();
}

void LinkSupervisor::SendHomeRequest() { SendRequest({msg::kRequestConfigBlock, block::kHome}); }

void LinkSupervisor::SendRequest(std::initializer_list<uint8_t> packet) {
    link_.builder.BeginPacket();
    for (uint8_t byte : packet) link_.builder.PutByte(byte);
    link_.builder.SendPacket();
}

}  // namespace sky::console
