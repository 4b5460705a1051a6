#include "flightlog/log_recorder.h"

#include <algorithm>
#include <utility>

namespace sky {
namespace {

// Only regular files are opened as logs; anything else at the path (a FIFO,
// a device, a folder) is named as the reason. stat does not open the path.
std::string InvalidFileStatus(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    const bool other =
        !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    return other ? "Invalid file: not a regular file" : "Invalid file";
}

}  // namespace

LogRecorder::LogRecorder(std::filesystem::path folder, Feed feed)
    : folder_(std::move(folder)), feed_(std::move(feed)), file_name_(folder_ / "current.qlog") {}

void LogRecorder::OfferBytes(std::span<const uint8_t> bytes) {
    // What arrives while paused is not kept.
    if (mode_ != RecorderMode::recording || paused_ || bytes.empty()) return;
    size_t room = backlog_.empty() ? kRecordPayloadLimit - collected_ : 0;
    size_t now = std::min(room, bytes.size());
    std::copy_n(bytes.data(), now, buffer_.data() + kLogHeaderSize + collected_);
    collected_ = static_cast<uint16_t>(collected_ + now);
    auto rest = bytes.subspan(now);
    size_t keep = std::min(rest.size(), kBacklogLimit - backlog_.size());
    backlog_.insert(backlog_.end(), rest.begin(), rest.begin() + keep);
    dropped_bytes_ += rest.size() - keep;
}

void LogRecorder::Tick() {
    if (mode_ == RecorderMode::recording) TickRecording();
    if (mode_ == RecorderMode::playing) TickPlaying();
}

void LogRecorder::TickRecording() {
    if (paused_) {
        collected_ = 0;
        backlog_.clear();
        // Paused ticks count towards the flush too, so the records written
        // just before a pause reach the disk within a second.
        FlushWhenDue();
        return;
    }
    // A record that cannot be written (disk full, removed medium) still takes
    // its tick: the writer puts an empty record in its place later.
    write_failed_ = !writer_.Append({buffer_.data() + kLogHeaderSize, collected_});
    if (write_failed_) unwritten_bytes_ += collected_;
    // Bytes that did not fit in this record open the next one.
    size_t carry = std::min(backlog_.size(), kRecordPayloadLimit);
    std::copy_n(backlog_.begin(), carry, buffer_.begin() + kLogHeaderSize);
    backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<std::ptrdiff_t>(carry));
    collected_ = static_cast<uint16_t>(carry);
    ++written_;
    FlushWhenDue();
    display_.status = RecordingStatus("REC");
    SetTrackMax(written_);
    display_.track_position = written_;
    display_.current_time = written_;
    display_.total_time = written_;
    Changed();
    Show();
}

void LogRecorder::FlushWhenDue() {
    ticks_since_flush_ = std::min(ticks_since_flush_ + 1, kTicksPerFlush);
    if (ticks_since_flush_ == kTicksPerFlush && RecordsInFile() != synced_records_) FlushLog();
}

void LogRecorder::FlushLog() {
    const int32_t in_file = RecordsInFile();
    ticks_since_flush_ = 0;
    flush_failed_ = !writer_.Flush();
    if (!flush_failed_) synced_records_ = in_file;
}

int32_t LogRecorder::RecordsInFile() const {
    return written_ - static_cast<int32_t>(writer_.owed());
}

std::string LogRecorder::RecordingStatus(const char* state) const {
    std::string text = state;
    if (write_failed_ || flush_failed_) text += kWriteFailedNote;
    std::string losses;
    auto add = [&losses](uint64_t bytes, const char* what) {
        if (bytes == 0) return;
        losses += losses.empty() ? " (" : ", ";
        losses += std::to_string(bytes) + what;
    };
    add(unwritten_bytes_, " bytes not written");
    add(dropped_bytes_, " bytes dropped");
    return losses.empty() ? text : text + losses + ")";
}

void LogRecorder::TickPlaying() {
    if (play_index_ >= record_count_) {
        EndPlayback("EOF");
        return;
    }
    if (paused_) return;
    const ReplaySpeed& speed = kReplaySpeeds[display_.speed];
    if (++idle_ticks_ < speed.ticks_per_record) return;
    idle_ticks_ = 0;
    for (int32_t n = 0; n < speed.records_per_tick && play_index_ < record_count_; ++n) {
        if (!PlayRecord()) return;
    }
    Changed();
}

bool LogRecorder::PlayRecord() {
    LogRecordHeader header;
    // The count was taken when the file was chosen; a file changed since then
    // may end early or hold a record too big to play: both end the replay.
    if (!reader_.ReadHeader(header) || !header.HasMarker() ||
        header.TotalSize() > kPlayerMaxRecordSize) {
        EndPlayback("logfile corrupt");
        return false;
    }
    display_.track_position = play_index_;
    if (header.length != 0) {
        std::span<uint8_t> payload(buffer_.data() + kLogHeaderSize, header.length);
        if (!reader_.ReadPayload(payload)) {
            EndPlayback("logfile corrupt");
            return false;
        }
        feed_(payload);
        Show();
    }
    display_.current_time = play_index_;
    ++play_index_;
    return true;
}

void LogRecorder::EndPlayback(const char* status) {
    display_.status = status;
    reader_.Close();
    mode_ = RecorderMode::idle;
    // A replay that ends while paused must not leave the pause behind: Play or
    // Record would then only clear it and report a state that is not running.
    paused_ = false;
    EnableAll();
    Changed();
}

void LogRecorder::Record() {
    if (mode_ == RecorderMode::playing) return;
    if (mode_ == RecorderMode::recording && !paused_) return;
    if (paused_) {
        paused_ = false;
        display_.status = RecordingStatus("REC");
        Changed();
        return;
    }
    if (!StartRecordingFile()) {
        display_.status = "Cannot create log file";
        Changed();
        return;
    }
    SetButtons({kOpenButton, kPlayButton, kRewindButton, kForwardButton}, false);
    SetButtons({kPauseButton, kRecordButton}, true);
    display_.status = "REC";
    display_.tick_spacing = 10;
    display_.track_position = 0;
    display_.track_max = 1;
    mode_ = RecorderMode::recording;
    written_ = 0;
    collected_ = 0;
    backlog_.clear();
    unwritten_bytes_ = 0;
    dropped_bytes_ = 0;
    write_failed_ = flush_failed_ = false;
    ticks_since_flush_ = 0;
    synced_records_ = 0;
    display_.file_label = file_name_.filename().string();
    Changed();
}

bool LogRecorder::StartRecordingFile() {
    // The first free name from the stored number on; creating it exclusively
    // means an existing log is never replaced, even one made meanwhile.
    for (;;) {
        std::filesystem::path name = folder_ / LogFileName(log_number_);
        switch (writer_.CreateNew(name)) {
            case LogWriter::CreateResult::created:
                file_name_ = name;
                return true;
            case LogWriter::CreateResult::exists:
                ++log_number_;
                break;
            case LogWriter::CreateResult::failed:
                return false;
        }
    }
}

void LogRecorder::Stop() {
    if (mode_ == RecorderMode::idle) return;
    paused_ = false;
    std::string status = "Ready";
    if (mode_ == RecorderMode::recording) {
        // The whole log goes to the disk before it is closed. Ticks still
        // owed as empty records are not in the file and cannot be played.
        if (RecordsInFile() != synced_records_) FlushLog();
        write_failed_ = false;  // what was not written stays in the counts
        status = RecordingStatus("Ready");
        record_count_ = RecordsInFile();
        writer_.Close();
        ++log_number_;
        collected_ = 0;  // bytes since the last tick are not written
        backlog_.clear();
    } else {
        reader_.Close();
    }
    mode_ = RecorderMode::idle;
    EnableAll();
    display_.status = status;
    display_.track_position = 0;
    Changed();
}

void LogRecorder::Open(const std::filesystem::path& file) {
    if (mode_ != RecorderMode::idle) return;
    file_name_ = file;
    LogReader reader;
    if (!reader.Open(file) || reader.size() < kLogHeaderSize) {
        display_.status = InvalidFileStatus(file);
        Changed();
        return;
    }
    record_count_ = CountLogRecords(reader, kPlayerMaxRecordSize);
    SetTrackMax(record_count_);
    display_.track_position = 0;
    display_.current_time = 0;  // the last log's time is no part of this one
    display_.total_time = record_count_;
    written_ = 0;
    display_.status = "File Loaded";
    display_.file_label = file.filename().string();
    Changed();
}

void LogRecorder::Play() {
    if (mode_ == RecorderMode::recording) return;
    if (mode_ == RecorderMode::playing && !paused_) return;
    if (paused_) {
        paused_ = false;
        display_.status = "Play";
        Changed();
        return;
    }
    SetButtons({kOpenButton, kRecordButton}, false);
    if (reader_.Open(file_name_) && reader_.size() >= kLogHeaderSize) {
        play_index_ = 0;
        idle_ticks_ = 0;
        display_.status = "Play";
        display_.file_label = file_name_.filename().string();
        mode_ = RecorderMode::playing;
    } else {
        display_.status = InvalidFileStatus(file_name_);
        reader_.Close();
        SetButtons(
            {kOpenButton, kPauseButton, kPlayButton, kRecordButton, kRewindButton, kForwardButton},
            true);
        mode_ = RecorderMode::idle;
    }
    Changed();
}

void LogRecorder::Pause() {
    if (mode_ == RecorderMode::idle) return;
    paused_ = true;
    display_.status = mode_ == RecorderMode::recording ? RecordingStatus("Paused") : "Paused";
    Changed();
}

void LogRecorder::TrackBarChanged(int32_t position) {
    display_.track_position = position;
    if (mode_ != RecorderMode::playing || !paused_ || display_.track_max < kMinSeekableRecords) {
        return;
    }
    SeekTo(position >= display_.track_max ? display_.track_max - 1 : std::max(0, position));
}

void LogRecorder::Rewind() {
    if (mode_ != RecorderMode::playing) return;
    SeekTo(std::max(0, play_index_ - kRewindRecords));
}

void LogRecorder::FastForward() {
    SetSpeed(std::min(display_.speed + 1, static_cast<int>(kReplaySpeeds.size()) - 1));
}

void LogRecorder::SetSpeed(int index) {
    display_.speed = std::clamp(index, 0, static_cast<int>(kReplaySpeeds.size()) - 1);
    idle_ticks_ = 0;
    Changed();
}

bool LogRecorder::SeekToTime(std::string_view text) {
    const std::optional<int32_t> record = ParseLogTime(text);
    if (!record) {
        display_.status = "Not a time: \"" + std::string(text) + "\" (type H:MM:SS)";
    } else if (mode_ != RecorderMode::playing) {
        display_.status = "Play the log to seek in it";
    } else if (*record >= record_count_) {
        display_.status = "Past the end of the log (" + LogTimeText(record_count_) + ")";
    } else {
        display_.status = paused_ ? "Paused" : "Play";
        SeekTo(*record);
        return true;
    }
    Changed();
    return false;
}

void LogRecorder::SeekTo(int32_t record) {
    // A walk that runs off a file changed since it was counted leaves the
    // reader at its end, and the next tick reports the file as corrupt.
    reader_.SeekToRecord(record);
    display_.current_time = record;
    display_.track_position = record;
    play_index_ = record;
    idle_ticks_ = 0;
    Changed();
}

void LogRecorder::SetTrackMax(int32_t max) {
    display_.track_max = max;
    if (max > 1000) display_.tick_spacing = 100;
    if (max > 10000) display_.tick_spacing = 1000;
    if (max > 100000) display_.tick_spacing = 10000;
}

void LogRecorder::SetButtons(std::initializer_list<RecorderButton> buttons, bool enabled) {
    for (RecorderButton b : buttons) display_.enabled[b] = enabled;
}

void LogRecorder::EnableAll() { display_.enabled.fill(true); }

void LogRecorder::Changed() {
    if (listener_ != nullptr) listener_->OnRecorderChanged();
}

void LogRecorder::Show() {
    if (listener_ != nullptr) listener_->OnRecorderShow();
}

}  // namespace sky
