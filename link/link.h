#pragma once
// The program-wide board link: counters, flags, telemetry, the one packet
// builder and the one receiver. Bytes from the port (or the log player) go in
// through Feed; every good frame is dispatched at once.

#include <span>

#include "link/dispatcher.h"
#include "link/frame_receiver.h"
#include "link/link_events.h"
#include "link/packet_builder.h"

namespace sky {

class TLink : public TLinkState, private FrameSink {
public:
    TLink() { builder.SetRefusal(&flags.watching); }
    TLink(const TLink&) = delete;
    TLink& operator=(const TLink&) = delete;

    TLinkStats stats;
    TPacketBuilder builder{stats};
    TFrameReceiver receiver;

    void SetEvents(LinkEvents* events) { events_ = events != nullptr ? events : &no_events_; }
    void SetRecorder(ByteTap* recorder) { recorder_ = recorder; }

    // FeedReceiver followed by DispatchMessage for every good frame.
    void Feed(std::span<const uint8_t> bytes) {
        struct Depth {
            int& n;
            explicit Depth(int& d) : n(d) { ++n; }
            ~Depth() { --n; }
        } depth(feeding_);
        FeedReceiver(receiver, stats, bytes, *this, recorder_);
    }
    // True while bytes are being framed and dispatched: whoever is called
    // from there must not run a nested event loop, which could feed the next
    // chunk into the middle of this one.
    bool Feeding() const { return feeding_ > 0; }

private:
    void OnFrame(const TFrameReceiver& frame) override {
        DispatchMessage(*this, *events_, frame.type, frame.Payload());
    }

    LinkEvents no_events_;
    LinkEvents* events_ = &no_events_;
    ByteTap* recorder_ = nullptr;
    int feeding_ = 0;
};

}  // namespace sky
