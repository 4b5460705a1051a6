// Network port names, the TCP reconnect policy stepped by hand, and frame
// copies found in a byte stream.
#include <gtest/gtest.h>

#include <vector>

#include "link/capture_port.h"
#include "platform/frame_copier.h"
#include "platform/net_port_name.h"
#include "platform/reconnect_policy.h"

namespace sky {
namespace {

// A name as typed, the parts it must parse into, and the canonical spelling that formatting those
// parts must give.
struct NameCase {
    const char* text;
    NetTransport transport;
    const char* host;
    uint16_t port;
    const char* canonical;
};

TEST(NetPortName, AcceptsTheFourForms) {
    const NameCase cases[] = {
        {"tcp:127.0.0.1:5760", NetTransport::tcp, "127.0.0.1", 5760, "tcp:127.0.0.1:5760"},
        {"TCP:bridge.local:23", NetTransport::tcp, "bridge.local", 23, "tcp:bridge.local:23"},
        {"udp:14550", NetTransport::udp_listen, "127.0.0.1", 14550, "udp:14550"},
        {"udp:0.0.0.0:14550", NetTransport::udp_listen, "0.0.0.0", 14550, "udp:0.0.0.0:14550"},
        {"udp:127.0.0.1:1", NetTransport::udp_listen, "127.0.0.1", 1, "udp:1"},
        {"udpout:10.0.0.5:65535", NetTransport::udp_out, "10.0.0.5", 65535,
         "udpout:10.0.0.5:65535"},
        {"UDPOUT:localhost:14555", NetTransport::udp_out, "localhost", 14555,
         "udpout:localhost:14555"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(IsNetPortName(c.text));
        const NetPortParse parsed = ParseNetPortName(c.text);
        ASSERT_TRUE(parsed.name) << parsed.error;
        EXPECT_EQ(parsed.name->transport, c.transport);
        EXPECT_EQ(parsed.name->host, c.host);
        EXPECT_EQ(parsed.name->port, c.port);
        EXPECT_EQ(FormatNetPortName(*parsed.name), c.canonical);
    }
}

// Ports run from 1 to 65535, so 0 and 65536 are refused. A udp address must be a full dotted IPv4
// one, not a host name, and udpout has no default host.
TEST(NetPortName, RefusesBrokenNamesListingTheAcceptedForms) {
    const char* cases[] = {
        "tcp:",
        "tcp:5760",
        "tcp::5760",
        "tcp:host:0",
        "tcp:host:65536",
        "tcp:host:57x",
        "tcp:host:",
        "tcp:a b:1",
        "tcp:-x:1",
        "udp:",
        "udp:abc",
        "udp:host.name:14550",
        "udp:1.2.3:14550",
        "udp:1.2.3.256:9",
        "udpout:14550",
        "udpout::14550",
        "udp:0",
        "tcp:host:999999",
        "udpout:h/x:1",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // A broken name still counts as a network name, so the user gets the parse error instead
        // of having it taken for a serial device.
        EXPECT_TRUE(IsNetPortName(text));
        const NetPortParse parsed = ParseNetPortName(text);
        EXPECT_FALSE(parsed.name);
        EXPECT_NE(parsed.error.find(std::string("\"") + text + "\""), std::string::npos)
            << parsed.error;
        EXPECT_NE(parsed.error.find("tcp:HOST:PORT"), std::string::npos);
        EXPECT_NE(parsed.error.find("udp:PORT"), std::string::npos);
        EXPECT_NE(parsed.error.find("udp:ADDR:PORT"), std::string::npos);
        EXPECT_NE(parsed.error.find("udpout:HOST:PORT"), std::string::npos);
    }
}

// The scheme and its colon must both match: "tcp" alone and "udpx:1" do not, and colons further on
// in a device path make no difference.
TEST(NetPortName, SerialDevicesAndSimAreNotNetworkNames) {
    for (const char* text : {"SIM", "ttyUSB0", "/dev/pts/3", "tcp", "udpx:1",
                             "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"}) {
        EXPECT_FALSE(IsNetPortName(text)) << text;
    }
}

TEST(NetPortName, HostPortForForwarding) {
    const HostPortParse bare = ParseHostPort("14550");
    ASSERT_TRUE(bare.address);
    EXPECT_EQ(bare.address->host, "127.0.0.1");
    EXPECT_EQ(bare.address->port, 14550);
    const HostPortParse typed = ParseHostPort("192.168.1.20:14551");
    ASSERT_TRUE(typed.address);
    EXPECT_EQ(typed.address->host, "192.168.1.20");
    EXPECT_EQ(typed.address->port, 14551);
    for (const char* text : {"", ":14550", "host:", "host:0", "a b:1", "host:x"}) {
        const HostPortParse bad = ParseHostPort(text);
        EXPECT_FALSE(bad.address) << text;
        EXPECT_NE(bad.error.find("HOST:PORT"), std::string::npos) << text;
    }
}

TEST(NetPortName, RecentNamesMostRecentFirstWithoutRepeats) {
    // The unreadable and empty lines are dropped and the rest made canonical before repeats are
    // looked for, so the order of first appearance remains.
    std::vector<std::string> names =
        ParseRecentLinkPorts("tcp:a:1\nnonsense\nUDP:14550\n\ntcp:a:1\nudp:127.0.0.1:9");
    EXPECT_EQ(names, (std::vector<std::string>{"tcp:a:1", "udp:14550", "udp:9"}));
    // Becomes "udp:14550", which is already listed, so it moves to the front instead of being
    // added. The broken name after it leaves the list alone.
    RememberLinkPort(names, "udp:127.0.0.1:14550");
    RememberLinkPort(names, "tcp:bad");
    EXPECT_EQ(names, (std::vector<std::string>{"udp:14550", "tcp:a:1", "udp:9"}));
    for (int i = 0; i < 10; ++i) RememberLinkPort(names, "tcp:h:" + std::to_string(100 + i));
    ASSERT_EQ(names.size(), kMaxRecentLinkPorts);
    EXPECT_EQ(names.front(), "tcp:h:109");
    EXPECT_EQ(ParseRecentLinkPorts(JoinRecentLinkPorts(names)), names);
}

using Action = ReconnectPolicy::Action;
using State = ReconnectPolicy::State;

// Time is passed in as milliseconds, so nothing here waits. The limit counts from Start and is
// inclusive: started at 1000, the policy still waits at 5999 and gives up at 6000.
TEST(ReconnectPolicy, FirstConnectionHasFiveSeconds) {
    ReconnectPolicy policy;
    EXPECT_EQ(policy.Start(1000), Action::start_attempt);
    EXPECT_EQ(policy.Poll(5999), Action::none);
    EXPECT_EQ(policy.Poll(6000), Action::give_up);
    EXPECT_EQ(policy.state(), State::given_up);
    EXPECT_EQ(policy.Poll(60000), Action::none);  // nothing more is tried

    ReconnectPolicy refused;
    refused.Start(0);
    // A first attempt that is refused ends the policy at once; only a connection that has been up
    // is retried.
    EXPECT_EQ(refused.Failed(10), Action::give_up);
    EXPECT_EQ(refused.Poll(5000), Action::none);
}

TEST(ReconnectPolicy, LostConnectionIsTriedEveryTwoSecondsUntilStopped) {
    ReconnectPolicy policy;
    policy.Start(0);
    policy.Connected(100);
    EXPECT_TRUE(policy.up());
    EXPECT_EQ(policy.Failed(10000), Action::none);
    // Stays true through the failed and abandoned attempts, until Connected is called again.
    EXPECT_TRUE(policy.lost());
    EXPECT_EQ(policy.Poll(11999), Action::none);
    EXPECT_EQ(policy.Poll(12000), Action::start_attempt);
    // Refused at once: the next try is two seconds later, and so on.
    EXPECT_EQ(policy.Failed(12001), Action::none);
    EXPECT_EQ(policy.Poll(14000), Action::none);
    EXPECT_EQ(policy.Poll(14001), Action::start_attempt);
    // An attempt that hangs is abandoned after five seconds.
    EXPECT_EQ(policy.Poll(19000), Action::none);
    EXPECT_EQ(policy.Poll(19001), Action::abort_attempt);
    EXPECT_TRUE(policy.lost());
    // The two seconds count from the moment of the abort: 19001 + 2000 = 21001.
    EXPECT_EQ(policy.Poll(21001), Action::start_attempt);
    // The attempt made by Start counts too: 0, 12000, 14001 and 21001.
    EXPECT_EQ(policy.attempts(), 4);
    policy.Connected(21100);
    EXPECT_TRUE(policy.up());
    EXPECT_FALSE(policy.lost());

    policy.Failed(30000);
    // The loss at 30000 would have brought a new attempt at 32000; Stop cancels it, so the poll at
    // 40000 does nothing.
    policy.Stop();
    EXPECT_EQ(policy.Poll(40000), Action::none);
    EXPECT_EQ(policy.state(), State::idle);
}

// The stream holds two stray bytes, a good frame, one with its last byte inverted and a good frame
// without payload. Finding the last one shows that the copier picks up again after a bad frame.
TEST(FrameCopier, CopiesGoodFramesSplitAnywhereAndSkipsBadOnes) {
    const std::vector<uint8_t> a = EncodeFrame(32, std::vector<uint8_t>{1, 2, 3, 4, 5, 6});
    const std::vector<uint8_t> b = EncodeFrame(1, {});
    std::vector<uint8_t> bad = EncodeFrame(33, std::vector<uint8_t>{9, 9});
    bad.back() ^= 0xFF;
    std::vector<uint8_t> stream{0x00, 0x17};
    const std::vector<uint8_t>* parts[] = {&a, &bad, &b};
    for (const std::vector<uint8_t>* f : parts) stream.insert(stream.end(), f->begin(), f->end());

    // A new copier for each split point must carry an unfinished frame over from the first Feed to
    // the second.
    for (size_t split = 1; split < stream.size(); split += 3) {
        FrameCopier copier;
        std::vector<std::vector<uint8_t>> frames;
        const FrameCopier::FrameOut out = [&](std::span<const uint8_t> f) {
            // A span owns nothing, so the bytes are copied out to be compared after Feed returns.
            frames.emplace_back(f.begin(), f.end());
        };
        copier.Feed(std::span(stream).first(split), out);
        copier.Feed(std::span(stream).subspan(split), out);
        ASSERT_EQ(frames.size(), 2u) << split;
        EXPECT_EQ(frames[0], a);
        EXPECT_EQ(frames[1], b);
        // Only the damaged frame counts; the stray bytes in front do not.
        EXPECT_EQ(copier.stats().bad_frames, 1u);
    }
}

// A datagram has no later bytes to wait for, so a frame one byte short is refused just like one
// with a flipped bit or an empty datagram.
TEST(FrameCopier, DatagramCheck) {
    const std::vector<uint8_t> frame = EncodeFrame(30, std::vector<uint8_t>{7, 7});
    EXPECT_TRUE(HoldsGoodFrame(frame));
    EXPECT_FALSE(HoldsGoodFrame(std::span(frame).first(frame.size() - 1)));
    std::vector<uint8_t> broken = frame;
    broken.back() ^= 1;
    EXPECT_FALSE(HoldsGoodFrame(broken));
    EXPECT_FALSE(HoldsGoodFrame({}));
}

}  // namespace
}  // namespace sky
