#pragma once
// The flight data recorder and player. One instance lives for the whole
// program; the receiver offers it every byte (ByteTap), the main window's
// 100 ms timer calls Tick, and the "Flight Data Recorder" window calls the
// button handlers and shows display().
//
// Recording: the bytes offered during one tick become one log record. A
// record holds at most 997 payload bytes (the most both readers accept);
// bytes beyond that wait, in order, for the next tick's record, so there is
// still exactly one record per tick and the time base holds. A tick whose
// record cannot be written (disk full) keeps its place as an empty record
// ahead of the next record that fits; its bytes are counted as not written.
// The log is flushed to the disk at most once every ten ticks (a second), so
// a power cut loses at most the last second. Stop writes nothing more: bytes
// offered since the last tick, and any still waiting, are not written.
//
// Playing: each tick reads the next record and hands its payload to the feed
// callback, which the station points at the link's receiver. While Playing()
// is true the serial path must drop the bytes it reads from the port, so the
// live link cannot mix with the replay. Faster speeds play several records
// per tick, in order, through the same feed; slower ones play a record every
// second or fourth tick. A replay can jump back 10 s or to a typed time.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "flightlog/log_format.h"
#include "flightlog/log_reader.h"
#include "flightlog/log_writer.h"
#include "link/frame_receiver.h"

namespace sky {

enum class RecorderMode { idle, playing, recording };

// The seven buttons of the recorder window, in the order of their enable flags.
enum RecorderButton {
    kOpenButton,
    kPauseButton,
    kPlayButton,
    kStopButton,
    kRecordButton,
    kRewindButton,
    kForwardButton,
    kRecorderButtonCount
};

// One replay speed: records played per tick, or ticks per record when slower.
struct ReplaySpeed {
    const char* text;
    int32_t records_per_tick;
    int32_t ticks_per_record;
};
inline constexpr std::array<ReplaySpeed, 7> kReplaySpeeds{{
    {"0.25\u00d7", 1, 4},
    {"0.5\u00d7", 1, 2},
    {"1\u00d7", 1, 1},
    {"2\u00d7", 2, 1},
    {"4\u00d7", 4, 1},
    {"8\u00d7", 8, 1},
    {"16\u00d7", 16, 1},
}};
inline constexpr int kNormalSpeed = 2;  // 1x

// Everything the recorder window shows; times are in records (tenths of a second).
struct TRecorderDisplay {
    std::string status = "Ready";  // Label3
    std::string file_label;        // Label4: file name without its folder
    int32_t current_time = 0;      // Label5
    int32_t total_time = 0;        // Label1
    int32_t track_max = 0;
    int32_t track_position = 0;
    int32_t tick_spacing = 10;
    int speed = kNormalSpeed;  // index into kReplaySpeeds
    std::array<bool, kRecorderButtonCount> enabled{true, true, true, true, true, true, true};
};

// Told after every change of the display, and when a written or played record
// should bring the recorder window back into view.
class RecorderListener {
public:
    virtual ~RecorderListener() = default;
    virtual void OnRecorderChanged() = 0;
    virtual void OnRecorderShow() = 0;
};

class LogRecorder : public ByteTap {
public:
    using Feed = std::function<void(std::span<const uint8_t>)>;

    static constexpr int32_t kMinSeekableRecords = 21;
    // Added to the status while records cannot be written or flushed.
    static constexpr const char* kWriteFailedNote = " - log write failed";
    // Bytes kept for later records when more arrive than records can carry;
    // a sustained overload beyond this is dropped and counted.
    static constexpr size_t kBacklogLimit = 4 * 1024 * 1024;
    // Ticks between two flushes of the log to the disk.
    static constexpr int32_t kTicksPerFlush = 10;
    // How far rewind jumps back: 10 s.
    static constexpr int32_t kRewindRecords = 100;

    // folder: where new logs are created (the working folder). feed: where
    // replayed bytes go (the station's receiver).
    LogRecorder(std::filesystem::path folder, Feed feed);

    void SetListener(RecorderListener* listener) { listener_ = listener; }

    // Collects the bytes while recording; ignores them otherwise.
    void OfferBytes(std::span<const uint8_t> bytes) override;

    // The replay gate: true while a log is played, paused or not.
    bool Playing() const { return mode_ == RecorderMode::playing; }

    // One recorder or player step; called every 100 ms.
    void Tick();

    void Record();                                 // BitBtn7
    void Stop();                                   // BitBtn4
    void Play();                                   // BitBtn2
    void Pause();                                  // BitBtn3
    void Open(const std::filesystem::path& file);  // BitBtn6, after the dialog
    void TrackBarChanged(int32_t position);        // TrackBar1, seeking
    void Rewind();                                 // BitBtn1: 10 s back, not before 0
    void FastForward();                            // BitBtn5: the next faster speed
    void SetSpeed(int index);                      // the speed box
    // Seeks a playing log to a time typed as H:MM:SS; a time that cannot be
    // read or lies past the end is refused with the reason in the status.
    bool SeekToTime(std::string_view text);

    RecorderMode mode() const { return mode_; }
    bool paused() const { return paused_; }
    const std::filesystem::path& file_name() const { return file_name_; }
    int32_t record_count() const { return record_count_; }
    int32_t play_index() const { return play_index_; }
    int32_t written() const { return written_; }
    // Bytes lost in the current or last recording: those of ticks whose
    // record could not be written, and those dropped by the overload cap.
    // Both appear in the status while that recording is shown.
    uint64_t unwritten_bytes() const { return unwritten_bytes_; }
    uint64_t dropped_bytes() const { return dropped_bytes_; }
    // Records of the current or last recording known to be on the disk: all
    // records in the file when it was last flushed.
    int32_t synced_records() const { return synced_records_; }
    const TRecorderDisplay& display() const { return display_; }

    // The next log number (setting Logfile_num); the station loads and saves it.
    int32_t log_number() const { return log_number_; }
    void SetLogNumber(int32_t n) { log_number_ = n; }

private:
    void TickRecording();
    void FlushWhenDue();
    void FlushLog();
    int32_t RecordsInFile() const;
    std::string RecordingStatus(const char* state) const;
    void TickPlaying();
    bool PlayRecord();
    void SeekTo(int32_t record);
    bool StartRecordingFile();
    void EndPlayback(const char* status);
    void SetTrackMax(int32_t max);
    void SetButtons(std::initializer_list<RecorderButton> buttons, bool enabled);
    void EnableAll();
    void Changed();
    void Show();

    std::filesystem::path folder_;
    Feed feed_;
    RecorderListener* listener_ = nullptr;

    RecorderMode mode_ = RecorderMode::idle;
    bool paused_ = false;
    std::filesystem::path file_name_;
    LogReader reader_;
    LogWriter writer_;
    int32_t record_count_ = 0;
    int32_t play_index_ = 0;
    int32_t idle_ticks_ = 0;  // ticks waited at a slow speed
    int32_t written_ = 0;
    uint16_t collected_ = 0;
    std::array<uint8_t, kRecordBufferSize> buffer_{};
    std::vector<uint8_t> backlog_;  // bytes waiting for a later record
    uint64_t unwritten_bytes_ = 0;
    uint64_t dropped_bytes_ = 0;
    bool write_failed_ = false;  // the last record could not be written
    bool flush_failed_ = false;  // the last flush could not be completed
    int32_t ticks_since_flush_ = 0;
    int32_t synced_records_ = 0;
    int32_t log_number_ = 1;
    TRecorderDisplay display_;
};

}  // namespace sky
