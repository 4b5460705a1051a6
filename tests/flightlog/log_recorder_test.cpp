/*
 * Drives the recorder by hand through Tick(), where one tick stands for 0.1 s. While recording,
 * offered bytes wait until a tick writes them as a record; while playing, ticks pass the records
 * of the chosen file to the feed callback. Results are read from the log file, the collected feed
 * and the display state. Some tests attach a TLink, so that frames are recorded from one link and
 * replayed into another. A log opened from a file leaves out its last record, so made logs are one
 * record longer than their counts.
 */
#include "flightlog/log_recorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "link/capture_port.h"
#include "link/link.h"
#include "tests/flightlog/temp_folder.h"
#include "tests/support/file_size_limit.h"

namespace sky {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::AppendRecord;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Splits a log file into its record payloads.
std::vector<Bytes> Records(const std::filesystem::path& path) {
    // Parses the raw bytes here instead of using LogReader, so a mistake shared by writer and
    // reader would still show.
    Bytes log = ReadFile(path);
    std::vector<Bytes> records;
    size_t at = 0;
    while (at + 3 <= log.size()) {
        EXPECT_EQ(log[at], 0x55);
        size_t length = log[at + 1] << 8 | log[at + 2];
        EXPECT_LE(at + 3 + length, log.size());
        records.emplace_back(log.begin() + at + 3, log.begin() + at + 3 + length);
        at += 3 + length;
    }
    EXPECT_EQ(at, log.size());
    return records;
}

struct ListenerLog : RecorderListener {
    int changes = 0;
    int shows = 0;
    void OnRecorderChanged() override { ++changes; }
    void OnRecorderShow() override { ++shows; }
};

class RecorderTest : public ::testing::Test {
protected:
    // The span is copied into fed because the tests compare it after later ticks; one entry is one
    // call of the callback.
    RecorderTest()
        : recorder(dir.path(),
                   [this](std::span<const uint8_t> b) { fed.emplace_back(b.begin(), b.end()); }) {
        recorder.SetListener(&listener);
    }

    void Offer(const Bytes& b) { recorder.OfferBytes(b); }
    // A log of n records, record i holding the single byte i.
    std::filesystem::path MakeLog(const std::string& name, int n) {
        // With one payload byte a record takes 4 bytes, so record k starts at 4 x k. Opening the
        // log counts n - 1 records. From i = 256 on the byte starts again at 0.
        Bytes log;
        for (int i = 0; i < n; ++i) AppendRecord(log, {static_cast<uint8_t>(i)});
        WriteFile(dir / name, log);
        return dir / name;
    }

    // The order matters: recorder is built from dir's path, and being declared last it is
    // destroyed first, while fed and listener, which it was given, still exist.
    TempFolder dir;
    std::vector<Bytes> fed;
    ListenerLog listener;
    LogRecorder recorder;
};

TEST_F(RecorderTest, OneRecordPerTickIncludingSilentTicks) {
    recorder.Record();
    EXPECT_EQ(recorder.mode(), RecorderMode::recording);
    EXPECT_EQ(recorder.display().status, "REC");
    EXPECT_EQ(recorder.display().file_label, "log_1.qlog");
    Offer({1, 2});
    Offer({3});
    // The two offers before this tick join into one record, {1, 2, 3}; the next tick has nothing
    // waiting and writes an empty one.
    recorder.Tick();
    recorder.Tick();
    Offer({4});
    recorder.Tick();
    EXPECT_EQ(Records(dir / "log_1.qlog"), (std::vector<Bytes>{{1, 2, 3}, {}, {4}}));
    EXPECT_EQ(recorder.written(), 3);
    EXPECT_EQ(recorder.display().track_max, 3);
    EXPECT_EQ(recorder.display().track_position, 3);
    EXPECT_EQ(recorder.display().current_time, 3);
    EXPECT_EQ(listener.shows, 3);

    Offer({9, 9});  // since the last tick: not written
    recorder.Stop();
    EXPECT_EQ(recorder.mode(), RecorderMode::idle);
    EXPECT_EQ(recorder.display().status, "Ready");
    // A recording just stopped counts all 3 records. Opened from the file, the same log would
    // count 2.
    EXPECT_EQ(recorder.record_count(), 3);
    EXPECT_EQ(Records(dir / "log_1.qlog").size(), 3u);
}

TEST_F(RecorderTest, FailedWritesKeepTheTimeBaseAndAreShown) {
    recorder.Record();
    Offer({1, 2, 3});
    recorder.Tick();
    // The file is 6 bytes long here, a header and three payload bytes. It is capped at that size
    // below, so the ticks there cannot add a byte.
    const auto size = std::filesystem::file_size(recorder.file_name());
    {
        test::FileSizeLimit full(size);  // the disk is full
        Offer({4, 5});
        recorder.Tick();
        EXPECT_EQ(recorder.display().status, "REC - log write failed (2 bytes not written)");
        recorder.Tick();  // a silent tick loses nothing but its place
        Offer({6});
        // The lost bytes add up: 2 from {4, 5}, none from the silent tick, 1 from {6}.
        recorder.Tick();
        EXPECT_EQ(recorder.display().status, "REC - log write failed (3 bytes not written)");
    }
    Offer({7});
    recorder.Tick();
    // The three ticks that could not be written are empty records ahead of
    // the next record that fits: record k is still k x 0.1 s.
    EXPECT_EQ(Records(recorder.file_name()), (std::vector<Bytes>{{1, 2, 3}, {}, {}, {}, {7}}));
    // A good write takes back the failure message, but the 3 lost bytes stay in the status through
    // pause and stop.
    EXPECT_EQ(recorder.display().status, "REC (3 bytes not written)");
    EXPECT_EQ(recorder.unwritten_bytes(), 3u);
    EXPECT_EQ(recorder.written(), 5);
    recorder.Pause();
    EXPECT_EQ(recorder.display().status, "Paused (3 bytes not written)");
    recorder.Stop();
    EXPECT_EQ(recorder.display().status, "Ready (3 bytes not written)");
    EXPECT_EQ(recorder.record_count(), 5);
    recorder.Open(MakeLog("other.qlog", 3));  // another log: the losses are no longer shown
    EXPECT_EQ(recorder.display().status, "File Loaded");
    recorder.Record();
    EXPECT_EQ(recorder.display().status, "REC");
    EXPECT_EQ(recorder.unwritten_bytes(), 0u);
}

TEST_F(RecorderTest, StoppedWhileTheDiskIsFullPlaysWhatIsInTheFile) {
    recorder.Record();
    Offer({1});
    recorder.Tick();
    Offer({2});
    recorder.Tick();
    {
        test::FileSizeLimit full(std::filesystem::file_size(recorder.file_name()));
        Offer({3});
        recorder.Tick();
        recorder.Tick();
        // Stopping with the limit still in force means the two owed empty records cannot be added
        // at the close either.
        recorder.Stop();
    }
    EXPECT_EQ(recorder.written(), 4);
    EXPECT_EQ(recorder.record_count(), 2);  // the owed ticks never reached the file
    recorder.Play();
    recorder.Tick();
    recorder.Tick();
    recorder.Tick();
    EXPECT_EQ(fed, (std::vector<Bytes>{{1}, {2}}));
    EXPECT_EQ(recorder.display().status, "EOF");
}

TEST_F(RecorderTest, TheLogIsFlushedToTheDiskOnceASecond) {
    recorder.Record();
    // {ticks run, paused during them, records known on the disk afterwards}
    struct Step {
        int ticks;
        bool paused;
        int32_t synced;
    };
    // Ticks since the last flush are what counts. After the flush at 10, 2 recording and 7 paused
    // ticks make 9, and the next paused tick flushes records 11 and 12. The 10 idle ticks after
    // that do not start a new second, so the next record is flushed on its own tick, at 13; then
    // ten more ticks lead to 23.
    const Step steps[] = {
        {9, false, 0},                   // under a second: nothing flushed yet
        {1, false, 10},                  // the tenth tick flushes
        {2, false, 10}, {7, true, 10},   // paused ticks count towards the next flush
        {1, true, 12},                   // a second after the last flush, the two records follow
        {10, true, 12},                  // nothing new: nothing to flush
        {1, false, 13}, {9, false, 13},  // not again within a second
        {1, false, 23},
    };
    int step = 0;
    for (const Step& s : steps) {
        if (s.paused != recorder.paused()) s.paused ? recorder.Pause() : recorder.Record();
        for (int i = 0; i < s.ticks; ++i) recorder.Tick();
        EXPECT_EQ(recorder.synced_records(), s.synced) << "step " << step;
        ++step;
    }
    recorder.Tick();
    recorder.Stop();  // the rest goes to the disk before the file is closed
    EXPECT_EQ(recorder.synced_records(), 24);
    EXPECT_EQ(recorder.record_count(), 24);
}

TEST_F(RecorderTest, DroppedBytesAppearInTheStatus) {
    recorder.Record();
    // One record's payload and a full backlog can wait together; the 10 bytes beyond that are
    // dropped at the offer, before any tick.
    Offer(Bytes(kRecordPayloadLimit + LogRecorder::kBacklogLimit + 10, 0xA5));
    EXPECT_EQ(recorder.dropped_bytes(), 10u);
    recorder.Tick();
    EXPECT_EQ(recorder.display().status, "REC (10 bytes dropped)");
    {
        test::FileSizeLimit full(std::filesystem::file_size(recorder.file_name()));
        // The first tick wrote 997 bytes and left a full backlog. This one takes the next 997 and
        // cannot write them, so lost and dropped bytes are shown side by side.
        recorder.Tick();
    }
    EXPECT_EQ(recorder.display().status,
              "REC - log write failed (997 bytes not written, 10 bytes dropped)");
    recorder.Pause();
    Offer(Bytes(LogRecorder::kBacklogLimit + 5000, 1));  // paused: neither kept nor counted
    EXPECT_EQ(recorder.dropped_bytes(), 10u);
}

TEST_F(RecorderTest, ButtonsFollowTheMode) {
    using E = std::array<bool, kRecorderButtonCount>;
    // Open, Pause, Play, Stop, Record, rewind, fast-forward
    recorder.Record();
    EXPECT_EQ(recorder.display().enabled, (E{false, true, false, true, true, false, false}));
    recorder.Stop();
    EXPECT_EQ(recorder.display().enabled, (E{true, true, true, true, true, true, true}));
    recorder.Open(MakeLog("x.qlog", 3));
    recorder.Play();  // rewind and fast-forward work on the replay
    EXPECT_EQ(recorder.display().enabled, (E{false, true, true, true, false, true, true}));
    recorder.Stop();
    EXPECT_EQ(recorder.display().enabled, (E{true, true, true, true, true, true, true}));
}

TEST_F(RecorderTest, LogNumbersSkipExistingFiles) {
    WriteFile(dir / "log_1.qlog", {1});
    WriteFile(dir / "log_2.qlog", {2});
    recorder.SetLogNumber(1);
    recorder.Record();
    // The search starts at number 1, passes the two files already there and takes 3; the number
    // kept afterwards is the next to try, 4.
    EXPECT_EQ(recorder.file_name(), dir / "log_3.qlog");
    recorder.Stop();
    EXPECT_EQ(recorder.log_number(), 4);
    EXPECT_EQ(ReadFile(dir / "log_1.qlog"), Bytes{1});
}

TEST_F(RecorderTest, TwoRecordingsInOneRun) {
    recorder.Record();
    recorder.Tick();
    recorder.Stop();
    recorder.Record();
    recorder.Stop();
    EXPECT_TRUE(std::filesystem::exists(dir / "log_1.qlog"));
    EXPECT_TRUE(std::filesystem::exists(dir / "log_2.qlog"));
    EXPECT_EQ(recorder.log_number(), 3);
    // Stopped before its first tick: an empty file, which no reader accepts.
    EXPECT_EQ(std::filesystem::file_size(dir / "log_2.qlog"), 0u);
    // The empty recording is still the chosen file, and with fewer than 3 bytes it has no header
    // to play.
    recorder.Play();
    EXPECT_EQ(recorder.display().status, "Invalid file");
}

TEST_F(RecorderTest, OverflowWaitsForTheNextRecordsAndLosesNothing) {
    recorder.Record();
    Bytes burst(2500);
    // A step of 7 runs through all 256 byte values before it repeats, so a lost or misplaced
    // record of the burst shows in the comparison.
    for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<uint8_t>(i * 7);
    Offer(burst);
    recorder.Tick();
    Offer({1, 2, 3});  // arrives behind the waiting bytes
    recorder.Tick();
    recorder.Tick();
    recorder.Tick();
    recorder.Stop();
    auto records = Records(dir / "log_1.qlog");
    ASSERT_EQ(records.size(), 4u);
    // 997 payload bytes and the header make 1000, the converter's limit. 2500 splits into 997 +
    // 997 + 506, and the 3 later bytes join the rest to give 509; the fourth tick has nothing
    // left.
    EXPECT_EQ(records[0].size(), 997u);
    EXPECT_EQ(records[1].size(), 997u);
    EXPECT_EQ(records[2].size(), 509u);
    EXPECT_TRUE(records[3].empty());
    Bytes joined;
    for (const auto& r : records) joined.insert(joined.end(), r.begin(), r.end());
    burst.insert(burst.end(), {1, 2, 3});
    EXPECT_EQ(joined, burst);
    EXPECT_EQ(recorder.dropped_bytes(), 0u);
    EXPECT_EQ(CountLogRecords(dir / "log_1.qlog", kConverterMaxRecordSize), 3);
}

TEST_F(RecorderTest, PausedSpanLeavesNoGap) {
    recorder.Record();
    Offer({1});
    recorder.Tick();
    recorder.Pause();
    EXPECT_EQ(recorder.display().status, "Paused");
    for (int i = 0; i < 50; ++i) {  // five seconds paused
        Offer({0xEE});
        // Paused ticks write no record and the 50 offered bytes are let go, so the log continues
        // directly with {2}.
        recorder.Tick();
    }
    recorder.Pause();  // a second Pause keeps it paused
    recorder.Tick();
    recorder.Record();  // resumes
    EXPECT_EQ(recorder.display().status, "REC");
    Offer({2});
    recorder.Tick();
    recorder.Stop();
    EXPECT_EQ(Records(dir / "log_1.qlog"), (std::vector<Bytes>{{1}, {2}}));
    EXPECT_EQ(recorder.record_count(), 2);
}

TEST_F(RecorderTest, RecordedLogReplaysAtOnceThenEof) {
    recorder.Record();
    Offer({1});
    recorder.Tick();
    recorder.Tick();
    Offer({2, 3});
    recorder.Tick();
    recorder.Stop();
    Offer({7});  // idle: ignored

    recorder.Play();
    EXPECT_TRUE(recorder.Playing());
    EXPECT_EQ(recorder.display().status, "Play");
    Offer({8});  // bytes offered while playing are not recorded anywhere
    for (int i = 0; i < 3; ++i) recorder.Tick();
    // The silent record takes its tick but makes no callback, so three ticks give two entries. The
    // time shown is the index of the last record played, 2, and not the number played.
    EXPECT_EQ(fed, (std::vector<Bytes>{{1}, {2, 3}}));
    EXPECT_EQ(recorder.display().current_time, 2);
    EXPECT_EQ(recorder.display().track_position, 2);
    EXPECT_TRUE(recorder.Playing());
    recorder.Tick();
    EXPECT_FALSE(recorder.Playing());
    EXPECT_EQ(recorder.display().status, "EOF");
}

TEST_F(RecorderTest, PlayAtStartUsesCurrentQlog) {
    recorder.Play();
    EXPECT_EQ(recorder.display().status, "Invalid file");
    EXPECT_EQ(recorder.mode(), RecorderMode::idle);
    EXPECT_FALSE(recorder.display().enabled[kOpenButton] == false);

    MakeLog("current.qlog", 3);
    // Play() without a chosen file falls back on current.qlog but does not count its records,
    // unlike Open(). The count is still 0, so the first tick already ends the replay.
    recorder.Play();
    EXPECT_EQ(recorder.mode(), RecorderMode::playing);
    recorder.Tick();  // nothing opened or recorded: count 0
    EXPECT_EQ(recorder.display().status, "EOF");
    EXPECT_TRUE(fed.empty());
}

TEST_F(RecorderTest, OpenCountsAndShowsTheLog) {
    WriteFile(dir / "short.qlg", {0x55, 0});
    recorder.Open(dir / "short.qlg");
    EXPECT_EQ(recorder.display().status, "Invalid file");

    auto log = MakeLog("flight.qlg", 1002);
    recorder.Open(log);
    EXPECT_EQ(recorder.display().status, "File Loaded");
    EXPECT_EQ(recorder.display().file_label, "flight.qlg");
    EXPECT_EQ(recorder.record_count(), 1001);
    EXPECT_EQ(recorder.display().track_max, 1001);
    EXPECT_EQ(recorder.display().total_time, 1001);
    // The spacing follows the length: 100 for 1001 records, 1000 for 10001. A new recording sets
    // it to 10 whatever the last log left.
    EXPECT_EQ(recorder.display().tick_spacing, 100);

    recorder.Open(MakeLog("long.qlog", 10002));
    EXPECT_EQ(recorder.display().tick_spacing, 1000);
    recorder.Open(MakeLog("small.qlog", 5));
    EXPECT_EQ(recorder.display().tick_spacing, 1000);  // kept as it was
    recorder.Record();
    EXPECT_EQ(recorder.display().tick_spacing, 10);
}

TEST_F(RecorderTest, OpeningALogStartsItsTimeAtZero) {
    recorder.Open(MakeLog("first.qlog", 31));
    recorder.Play();
    // 30 of the 31 records count and are played at times 0 to 29, so the tick after the loop is
    // the one that reports EOF.
    for (int i = 0; i < 30; ++i) recorder.Tick();  // to the end of the first log
    recorder.Tick();
    ASSERT_EQ(recorder.display().status, "EOF");
    ASSERT_EQ(recorder.display().current_time, 29);

    recorder.Open(MakeLog("second.qlog", 11));
    EXPECT_EQ(recorder.display().current_time, 0);
    EXPECT_EQ(recorder.display().total_time, 10);
    EXPECT_EQ(recorder.display().track_position, 0);
}

TEST_F(RecorderTest, OpenAndPlayRefuseWhatIsNotARegularFileWithoutBlocking) {
    ASSERT_EQ(mkfifo((dir / "fifo.qlog").c_str(), 0600), 0);  // no writer: an open would wait
    std::filesystem::create_directory(dir / "folder.qlog");
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {dir / "fifo.qlog", "Invalid file: not a regular file"},
        {dir / "folder.qlog", "Invalid file: not a regular file"},
        {"/dev/zero", "Invalid file: not a regular file"},
        {dir / "missing.qlog", "Invalid file"},
    };
    for (const auto& [path, status] : cases) {
        recorder.Open(path);
        EXPECT_EQ(recorder.display().status, status) << path;
        recorder.Play();  // the refused file is still the one chosen
        EXPECT_EQ(recorder.display().status, status) << path;
        EXPECT_EQ(recorder.mode(), RecorderMode::idle) << path;
    }
}

TEST_F(RecorderTest, ReplayFeedsAPacketSplitAcrossRecords) {
    TLink link;
    LogRecorder player(dir.path(), [&link](std::span<const uint8_t> b) { link.Feed(b); });
    link.SetRecorder(&player);
    // In the payload 0x012C is 300, 0xFF38 is -200 as a signed 16-bit value and 0x0BB8 is 3000,
    // the values expected below.
    Bytes frame = EncodeFrame(32, {0x01, 0x2C, 0xFF, 0x38, 0x0B, 0xB8, 0, 0});
    Bytes log;
    AppendRecord(log, Bytes(frame.begin(), frame.begin() + 5));
    AppendRecord(log, Bytes(frame.begin() + 5, frame.end()));
    // This closing record is not played; without it the second half of the frame would be the
    // uncounted last one.
    AppendRecord(log, {});
    WriteFile(dir / "split.qlog", log);
    player.Open(dir / "split.qlog");
    player.Play();
    player.Tick();
    // Five bytes are only part of the frame, so the link must keep them and change nothing until
    // the rest arrives with the next record.
    EXPECT_EQ(link.telemetry.roll, 0);
    player.Tick();
    EXPECT_EQ(link.telemetry.roll, 300);
    EXPECT_EQ(link.telemetry.pitch, -200);
    EXPECT_EQ(link.telemetry.yaw, 3000);
}

TEST_F(RecorderTest, RecordsWhatTheLinkReceivesAndReplaysItIntoAnotherLink) {
    TLink live;
    LogRecorder station(dir.path(), [&live](std::span<const uint8_t> b) { live.Feed(b); });
    live.SetRecorder(&station);
    station.Record();
    Bytes gps = EncodeFrame(34, {3, 7, 12, 0x21, 0x3B, 0xA9, 0x6B, 0x16, 0x6B, 0xF1, 0xC8, 0, 150});
    Bytes power = EncodeFrame(36, {0, 126, 0, 15, 1, 94, 0, 50, 0xFF, 0xBA});
    // The first frame is cut after 9 bytes so that it lies across two records. The third tick adds
    // the silent record that the reopened log leaves out; without it the rest of this frame and
    // the whole second frame would not be replayed.
    live.Feed(Bytes(gps.begin(), gps.begin() + 9));
    station.Tick();
    live.Feed(Bytes(gps.begin() + 9, gps.end()));
    live.Feed(power);
    station.Tick();
    station.Tick();
    station.Stop();
    const TTelemetry recorded = live.telemetry;

    TLink replay;
    LogRecorder player(dir.path(), [&replay](std::span<const uint8_t> b) { replay.Feed(b); });
    replay.SetRecorder(&player);
    player.Open(station.file_name());
    EXPECT_EQ(player.record_count(), 2);  // the last record is never played from a file
    player.Play();
    EXPECT_TRUE(player.Playing());
    for (int i = 0; i < 3; ++i) player.Tick();
    EXPECT_EQ(player.display().status, "EOF");
    EXPECT_EQ(replay.telemetry, recorded);
    EXPECT_EQ(replay.telemetry.sats, 7);
    EXPECT_EQ(replay.telemetry.Vbat1, 126);
}

TEST_F(RecorderTest, SeekingNeedsPausedPlaybackOfMoreThanTwentyRecords) {
    recorder.Open(MakeLog("twenty.qlog", 21));  // 20 counted records
    recorder.Play();
    recorder.Pause();
    recorder.TrackBarChanged(10);
    // Pausing alone is not enough: with just 20 counted records the seek is ignored and the replay
    // stays at 0.
    EXPECT_EQ(recorder.play_index(), 0);
    recorder.Stop();

    recorder.Open(MakeLog("long.qlog", 40));  // 39 records
    recorder.Play();
    recorder.Tick();
    recorder.TrackBarChanged(30);  // not paused: no effect, the tick puts it back
    EXPECT_EQ(recorder.play_index(), 1);
    recorder.Tick();
    EXPECT_EQ(recorder.display().track_position, 1);

    recorder.Pause();
    recorder.TrackBarChanged(30);
    EXPECT_EQ(recorder.play_index(), 30);
    EXPECT_EQ(recorder.display().current_time, 30);
    recorder.TrackBarChanged(39);  // at the maximum: the last record
    // Valid targets are 0 to 38, so the maximum 39 is pulled back by one. Record 39 exists in the
    // file, but it is the uncounted last one.
    EXPECT_EQ(recorder.play_index(), 38);
    recorder.Play();
    fed.clear();
    recorder.Tick();
    EXPECT_EQ(fed, (std::vector<Bytes>{{38}}));
    recorder.Tick();
    EXPECT_EQ(recorder.display().status, "EOF");
}

TEST_F(RecorderTest, FileChangedWhilePlayingIsCorrupt) {
    auto log = MakeLog("c.qlog", 6);
    recorder.Open(log);
    Bytes bytes = ReadFile(log);
    // Records are 4 bytes long, so record 2 begins at byte 8 with its marker. Open() counted
    // before this change and Play() does not count again, so the damage is met only on the third
    // tick.
    bytes[4 * 2] = 0x00;  // the marker of record 2
    WriteFile(log, bytes);
    recorder.Play();
    recorder.Tick();
    recorder.Tick();
    recorder.Tick();
    EXPECT_EQ(recorder.display().status, "logfile corrupt");
    EXPECT_EQ(recorder.mode(), RecorderMode::idle);
    EXPECT_EQ(recorder.display().track_position, 1);
    EXPECT_EQ(fed, (std::vector<Bytes>{{0}, {1}}));

    // Five bytes hold record 0 and the marker of record 1. The count from Open() still promises
    // more records, so running out of file is reported as corrupt and not as EOF.
    WriteFile(log, Bytes(bytes.begin(), bytes.begin() + 5));  // now cut short
    recorder.Play();
    recorder.Tick();
    recorder.Tick();
    EXPECT_EQ(recorder.display().status, "logfile corrupt");
}

TEST_F(RecorderTest, PlaybackEndingWhilePausedLeavesNoPause) {
    MakeLog("current.qlog", 3);
    recorder.Play();
    recorder.Pause();
    recorder.Tick();  // count 0: the end is reached although paused
    EXPECT_EQ(recorder.display().status, "EOF");
    // The end of the replay clears the pause, so Record() starts a new recording instead of
    // finding a pause to end.
    EXPECT_FALSE(recorder.paused());
    recorder.Record();
    EXPECT_EQ(recorder.mode(), RecorderMode::recording);
}

// The records fed so far as the byte each carries (MakeLog's logs).
std::vector<int> FedIndices(const std::vector<Bytes>& fed) {
    std::vector<int> indices;
    // An empty entry becomes -1, which no byte can equal, so it cannot pass for a record.
    for (const Bytes& b : fed) indices.push_back(b.empty() ? -1 : b[0]);
    return indices;
}

std::vector<int> Iota(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

TEST_F(RecorderTest, EverySpeedPlaysTheRecordsInOrderAtItsRate) {
    const auto log = MakeLog("speed.qlog", 41);  // 40 counted records
    struct Case {
        int speed;
        const char* text;
        int ticks;     // ticks run
        int expected;  // records fed by then
    };
    // Records fed are ticks times speed, cut to whole records: 7 ticks at half speed give 3.5 and
    // so 3, and 2 ticks at 16 times give 32. The cases stay under the 40 counted records, so none
    // meets the end.
    const Case cases[] = {
        {0, "0.25\u00d7", 8, 2}, {1, "0.5\u00d7", 7, 3}, {2, "1\u00d7", 5, 5},
        {3, "2\u00d7", 5, 10},   {4, "4\u00d7", 3, 12},  {5, "8\u00d7", 3, 24},
        {6, "16\u00d7", 2, 32},
    };
    for (const Case& c : cases) {
        fed.clear();
        recorder.Open(log);
        recorder.SetSpeed(c.speed);
        EXPECT_EQ(kReplaySpeeds[recorder.display().speed].text, std::string(c.text));
        recorder.Play();
        for (int t = 0; t < c.ticks; ++t) recorder.Tick();
        EXPECT_EQ(FedIndices(fed), Iota(0, c.expected)) << c.text;
        EXPECT_EQ(recorder.display().current_time, c.expected - 1) << c.text;
        recorder.Stop();
    }
}

TEST_F(RecorderTest, EightTimesPassesEightRecordsPerTickUpToTheEnd) {
    recorder.Open(MakeLog("fast.qlog", 21));  // 20 counted records
    recorder.SetSpeed(5);
    recorder.Play();
    // The third tick has only 4 records left, feeds those and keeps playing; EOF needs a tick of
    // its own.
    const std::vector<size_t> per_tick = {8, 16, 20};
    for (size_t expected : per_tick) {
        recorder.Tick();
        EXPECT_EQ(fed.size(), expected);
    }
    EXPECT_EQ(FedIndices(fed), Iota(0, 20));
    EXPECT_TRUE(recorder.Playing());
    recorder.Tick();
    EXPECT_EQ(recorder.display().status, "EOF");
    EXPECT_EQ(recorder.display().speed, 5);  // the speed stays for the next replay
}

TEST_F(RecorderTest, EightTimesEndsWithTheSameTelemetryAsNormalSpeed) {
    // Frames split across records, a silent record, and values that change.
    Bytes stream;
    // k * 7 reaches 203 at most, so it fits in one byte and the last frame's value can be checked
    // exactly at the end.
    for (int k = 0; k < 30; ++k) {
        const uint8_t r = static_cast<uint8_t>(k * 7);
        Bytes att = EncodeFrame(32, {0x01, r, 0xFF, 0x38, 0x0B, static_cast<uint8_t>(k), 0, 0});
        Bytes power = EncodeFrame(36, {0, r, 0, 15, 1, 94, 0, 50, 0xFF, 0xBA});
        stream.insert(stream.end(), att.begin(), att.end());
        stream.insert(stream.end(), power.begin(), power.end());
    }
    Bytes log;
    for (size_t at = 0; at < stream.size(); at += 13) {
        AppendRecord(log,
                     Bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + 13)));
        if (at % 130 == 0) AppendRecord(log, {});
    }
    AppendRecord(log, {});  // the last record is never played
    WriteFile(dir / "telemetry.qlog", log);

    // Every run gets its own link and player, so no telemetry carries over from one speed to the
    // other. The tick that reports EOF is included in the count.
    auto play = [this](int speed) {
        TLink link;
        LogRecorder player(dir.path(), [&link](std::span<const uint8_t> b) { link.Feed(b); });
        link.SetRecorder(&player);
        player.Open(dir / "telemetry.qlog");
        player.SetSpeed(speed);
        player.Play();
        int ticks = 0;
        while (player.Playing()) {
            player.Tick();
            ++ticks;
        }
        EXPECT_EQ(player.display().status, "EOF");
        return std::pair{link.telemetry, ticks};
    };
    const auto [normal, normal_ticks] = play(kNormalSpeed);
    const auto [fast, fast_ticks] = play(5);
    EXPECT_EQ(fast, normal);
    EXPECT_EQ(normal.Vbat1, 29 * 7);
    // Taking off the EOF tick leaves the number of records, which is divided by 8 rounding up, and
    // one EOF tick is added again. For 100 records that is 101 normal ticks and (100 + 7) / 8 + 1
    // = 14 fast ones.
    EXPECT_EQ(fast_ticks, (normal_ticks - 1 + 7) / 8 + 1);
}

TEST_F(RecorderTest, FastForwardSelectsTheNextFasterSpeedUpToTheFastest) {
    EXPECT_EQ(recorder.display().speed, kNormalSpeed);
    const std::vector<std::string> expected = {"2\u00d7", "4\u00d7", "8\u00d7", "16\u00d7",
                                               "16\u00d7"};
    for (const std::string& text : expected) {
        recorder.FastForward();
        EXPECT_EQ(kReplaySpeeds[recorder.display().speed].text, text);
    }
    recorder.SetSpeed(-3);
    EXPECT_EQ(recorder.display().speed, 0);
    recorder.SetSpeed(99);
    EXPECT_EQ(recorder.display().speed, 6);
}

TEST_F(RecorderTest, RewindJumpsBackTenSecondsAndStopsAtTheStart) {
    recorder.Open(MakeLog("rewind.qlog", 251));
    recorder.Rewind();  // nothing playing: nothing to do
    EXPECT_EQ(recorder.play_index(), 0);
    recorder.Play();
    recorder.Rewind();  // at the start: stays there
    EXPECT_EQ(recorder.play_index(), 0);
    recorder.Tick();
    EXPECT_EQ(FedIndices(fed), Iota(0, 1));
    for (int t = 0; t < 149; ++t) recorder.Tick();
    EXPECT_EQ(recorder.play_index(), 150);
    // Ten seconds are 100 records, so the replay goes from 1 + 149 = 150 back to 50. From 51 the
    // same step would land below zero and is stopped at 0.
    recorder.Rewind();
    EXPECT_EQ(recorder.play_index(), 50);
    EXPECT_EQ(recorder.display().current_time, 50);
    EXPECT_EQ(recorder.display().track_position, 50);
    fed.clear();
    recorder.Tick();
    EXPECT_EQ(FedIndices(fed), Iota(50, 51));
    recorder.Pause();  // works paused as well
    recorder.Rewind();
    EXPECT_EQ(recorder.play_index(), 0);
    fed.clear();
    recorder.Play();
    recorder.Tick();
    EXPECT_EQ(FedIndices(fed), Iota(0, 1));
}

TEST_F(RecorderTest, SeekingToATypedTimeLandsOnThatRecord) {
    // Record i holds i modulo 256.
    Bytes log;
    for (int i = 0; i < 1001; ++i) AppendRecord(log, {static_cast<uint8_t>(i)});
    WriteFile(dir / "long.qlog", log);
    recorder.Open(dir / "long.qlog");  // 1000 records: 0:01:40
    EXPECT_FALSE(recorder.SeekToTime("0:00:10"));
    EXPECT_EQ(recorder.display().status, "Play the log to seek in it");

    recorder.Play();
    recorder.Tick();
    // The record is the time in seconds times 10: 0:01:05 is 65 s and gives 650. Spaces around the
    // text and an extra leading zero are accepted.
    const std::pair<const char*, int> good[] = {
        {"0:01:05", 650}, {" 0:00:07 ", 70}, {"0:01:39", 990}, {"0:00:00", 0}, {"00:00:42", 420}};
    for (const auto& [text, record] : good) {
        EXPECT_TRUE(recorder.SeekToTime(text)) << text;
        EXPECT_EQ(recorder.play_index(), record) << text;
        EXPECT_EQ(LogTimeText(recorder.display().current_time), LogTimeText(record)) << text;
        EXPECT_EQ(recorder.display().status, "Play") << text;
        fed.clear();
        recorder.Tick();
        // Past 255 the payload byte wraps: record 650 holds 650 - 512 = 138.
        EXPECT_EQ(fed, (std::vector<Bytes>{{static_cast<uint8_t>(record)}})) << text;
    }

    recorder.SeekToTime("0:00:30");
    // 0:01:40 is record 1000, one past the last playable record 999, so it is a proper time but
    // too late. Minutes or seconds above 59, signs, letters, a missing part and overlong hours are
    // refused as not being a time.
    const std::pair<const char*, const char*> bad[] = {
        {"0:01:40", "Past the end of the log (0:01:40)"},
        {"1:00:00", "Past the end of the log (0:01:40)"},
        {"1:5", "Not a time: \"1:5\" (type H:MM:SS)"},
        {"0:60:00", "Not a time: \"0:60:00\" (type H:MM:SS)"},
        {"0:00:75", "Not a time: \"0:00:75\" (type H:MM:SS)"},
        {"-0:00:01", "Not a time: \"-0:00:01\" (type H:MM:SS)"},
        {"+0:00:01", "Not a time: \"+0:00:01\" (type H:MM:SS)"},
        {"0:0a:01", "Not a time: \"0:0a:01\" (type H:MM:SS)"},
        {"12345:00:00", "Not a time: \"12345:00:00\" (type H:MM:SS)"},
        {"", "Not a time: \"\" (type H:MM:SS)"},
    };
    for (const auto& [text, status] : bad) {
        EXPECT_FALSE(recorder.SeekToTime(text)) << text;
        EXPECT_EQ(recorder.display().status, status) << text;
        EXPECT_EQ(recorder.play_index(), 300) << text;  // the replay stays where it was
    }
}

TEST_F(RecorderTest, IgnoredCommands) {
    recorder.Stop();
    recorder.Pause();
    EXPECT_FALSE(recorder.paused());
    recorder.Record();
    // Neither Play() nor Open() may disturb a running recording, so mode and status are unchanged
    // after both.
    recorder.Play();  // recording: ignored
    recorder.Open(MakeLog("x.qlog", 4));
    EXPECT_EQ(recorder.mode(), RecorderMode::recording);
    EXPECT_EQ(recorder.display().status, "REC");
}

}  // namespace
}  // namespace sky
