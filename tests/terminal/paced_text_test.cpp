/*
 * Checks how text for the board's command line is cut into packets and sent one per tick, and how
 * received text is kept for display. The first tests compare the splitting and script-ending
 * functions with expected results. The fixture then drives the sender with a hand-set tick flag: a
 * text's first packet leaves at once if no other text is waiting, each later one takes a Step()
 * with the flag set, and one more such step reports completion.
 */
#include "terminal/paced_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/message_types.h"
#include "terminal/script_text.h"
#include "terminal/terminal_buffer.h"
#include "tests/support/packet_log.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<std::string> Texts(const std::vector<Bytes>& packets) {
    std::vector<std::string> out;
    for (const Bytes& p : packets) out.emplace_back(p.begin(), p.end());
    return out;
}

// The final byte is not sent unless it is the only one, so a caller ends the text with a byte it
// can spare. 45 letters with CR LF are 47 bytes; 46 go out, as 40 and 6. Skipped CRs do not use up
// the 40 places, yet a CR left over after a full packet still opens a new, empty one.
TEST(PacedTextPackets, FortyBytesAPacketLastByteKeptBack) {
    const std::string forty(40, 'x');
    const std::string letters45 = std::string(40, 'a') + "bcdef";
    struct Case {
        const char* name;
        std::string text;
        bool skip_cr;
        std::vector<std::string> packets;
    };
    const Case cases[] = {
        {"empty", "", false, {}},
        {"one byte goes whole", "a", false, {"a"}},
        {"typed line of two letters", "ab\r\n", false, {"ab\r"}},
        {"typed line of 45 letters", letters45 + "\r\n", false, {std::string(40, 'a'), "bcdef\r"}},
        {"two bytes: the last stays", "ab", false, {"a"}},
        {"file with CR LF", "10 A\r\n20 B\r\n", true, {"10 A\n20 B"}},
        {"CRs are not counted", "\r\r" + forty + "\n", true, {forty}},
        {"only skipped CRs before the end", forty + "\r\n", true, {forty, ""}},
        {"eighty bytes and a break", forty + forty + "\n", false, {forty, forty}},
        {"CRs kept without skipping", "a\rb\r", false, {"a\rb"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Texts(PacedTextPackets(B(c.text), c.skip_cr)), c.packets) << c.name;
    }
}

// The script for the command line: LF line ends, then LF, 0, 0; the LF
// appended last is what the sender keeps back.
TEST(PacedTextPackets, ScriptThroughTheTerminalChannel) {
    // The unfinished last line gets its CR LF first, then 0, 0 and LF follow: 10 + 5 = 15 bytes.
    // Skipping two CRs and keeping back the last LF leaves 12.
    const auto bytes = TerminalScriptBytes(B("10 A\r\n20 B"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, B(std::string("10 A\r\n20 B\r\n\0\0\n", 15)));
    EXPECT_EQ(Texts(PacedTextPackets(*bytes, true)),
              (std::vector<std::string>{std::string("10 A\n20 B\n\0\0", 12)}));
}

TEST(TerminalScriptBytes, LimitIs128KilobytesWithItsEnding) {
    // The ending of CR LF, 0, 0 and LF takes 5 bytes, so limit - 5 letters just fit and one more
    // gives no result.
    EXPECT_EQ(TerminalScriptBytes(Bytes(kTerminalTextLimit - 5, 'a'))->size(), kTerminalTextLimit);
    EXPECT_FALSE(TerminalScriptBytes(Bytes(kTerminalTextLimit - 4, 'a')));
}

class PacedSenderTest : public ::testing::Test {
protected:
    PacedSenderTest() { builder.SetPort(&port); }

    // The text bytes of each packet, checking every one is type 56.
    std::vector<std::string> SentTexts() { return port.TakeTexts(msg::kTerminalInput); }
    void Tick() {
        tick = true;
        sender.Step(tick);
    }

    TLinkStats stats;
    test::PacketLog port;
    // Declaration order matters: the builder is constructed from stats, and the sender from the
    // builder.
    TPacketBuilder builder{stats};
    TPacedSender sender{builder};
    bool tick = false;
    int done = 0;
};

TEST_F(PacedSenderTest, TwoLettersLeaveAsOnePacket) {
    sender.SendTextPaced(B("ab\r\n"), false, [this] { ++done; });
    EXPECT_EQ(SentTexts(), std::vector<std::string>{"ab\r"});
    sender.Step(tick);  // no tick yet
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(sender.busy());
    Tick();
    EXPECT_FALSE(tick);  // the sender took the flag
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(sender.busy());
    EXPECT_TRUE(SentTexts().empty());
}

// One packet per tick: the second of a 45-letter line waits for the tick.
TEST_F(PacedSenderTest, FortyFiveLettersLeaveOneTickApart) {
    sender.SendTextPaced(B(std::string(45, 'q') + "\r\n"), false, [this] { ++done; });
    EXPECT_EQ(SentTexts(), std::vector<std::string>{std::string(40, 'q')});
    sender.Step(tick);
    EXPECT_TRUE(SentTexts().empty());
    Tick();
    EXPECT_EQ(SentTexts(), std::vector<std::string>{"qqqqq\r"});
    EXPECT_EQ(done, 0);
    Tick();
    EXPECT_EQ(done, 1);
    Tick();
    EXPECT_TRUE(SentTexts().empty());
    EXPECT_TRUE(tick);  // an idle sender leaves the flag alone
}

// A second text waits for the first instead of interleaving with it.
TEST_F(PacedSenderTest, TextsQueueBehindEachOther) {
    std::vector<std::string> order;
    sender.SendTextPaced(B(std::string(50, 'a') + "\n"), false, [&] { order.push_back("a"); });
    sender.SendTextPaced(B("b\n"), false, [&] { order.push_back("b"); });
    EXPECT_EQ(SentTexts(), std::vector<std::string>{std::string(40, 'a')});
    Tick();
    EXPECT_EQ(SentTexts(), std::vector<std::string>{std::string(10, 'a')});
    // This one step both reports the first text as done and sends the second text's packet, so no
    // tick is lost between them.
    Tick();
    EXPECT_EQ(order, std::vector<std::string>{"a"});
    EXPECT_EQ(SentTexts(), std::vector<std::string>{"b"});
    Tick();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(sender.busy());
}

TEST_F(PacedSenderTest, EmptyTextSendsNothingAndIsDone) {
    // With no packet to wait for, the callback runs inside this call, before it returns.
    sender.SendTextPaced({}, true, [this] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(port.packets.empty());
    EXPECT_FALSE(sender.busy());
}

// size() goes on counting all 9000 bytes while Shown() starts at index 9000 - 8192 = 808. The
// second append, 8900 bytes, is larger than the window by itself.
TEST(TerminalBuffer, ShowsTheLast8192Bytes) {
    TTerminalBuffer buffer;
    Bytes all;
    for (int i = 0; i < 9000; ++i) all.push_back(uint8_t('0' + i % 10));
    buffer.Append(std::span(all).first(100));
    EXPECT_EQ(Bytes(buffer.Shown().begin(), buffer.Shown().end()),
              Bytes(all.begin(), all.begin() + 100));
    buffer.Append(std::span(all).subspan(100));
    EXPECT_EQ(buffer.size(), 9000u);
    EXPECT_EQ(Bytes(buffer.Shown().begin(), buffer.Shown().end()),
              Bytes(all.end() - 8192, all.end()));
    buffer.Clear();
    EXPECT_TRUE(buffer.Shown().empty());
}

}  // namespace
}  // namespace sky::console
