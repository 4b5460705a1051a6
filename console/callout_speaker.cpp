#include "console/callout_speaker.h"

namespace sky::console {
namespace {

// The speech library's own rate; the output follows if it ever says otherwise.
constexpr int kSpeechRate = 22050;

}  // namespace

CalloutSpeaker::CalloutSpeaker(const TLink& link, Clock now_ms, QObject* parent)
    : QObject(parent), link_(link), now_ms_(std::move(now_ms)) {
    worker_ = std::make_unique<SpeechWorker>([this](SpokenText spoken) {
        // From the worker thread to the window thread.
        QMetaObject::invokeMethod(
            this, [this, spoken = std::move(spoken)]() mutable { Played(std::move(spoken)); },
            Qt::QueuedConnection);
    });
}

CalloutSpeaker::~CalloutSpeaker() { worker_.reset(); }

bool CalloutSpeaker::Start(QString* why_off) {
    started_ = true;
    std::string error;
    if (!audio_.Open(&error, {kSpeechRate, true})) {
        unavailable_ = true;
        if (why_off) *why_off = QString::fromStdString(error);
        return false;
    }
    audio_rate_ = kSpeechRate;
    return true;
}

void CalloutSpeaker::SetSettings(const CalloutSettings& settings, bool speak_during_replay) {
    const bool was_on = monitor_.settings().enabled;
    monitor_.SetSettings(settings);
    speak_replay_ = speak_during_replay;
    if (was_on && !settings.enabled) {
        queue_.Clear();
        audio_.Play(std::span<const int16_t>());  // stops what is playing
    }
}

void CalloutSpeaker::OnTelemetry(uint8_t type) {
    if (Listening()) monitor_.OnTelemetry(type, link_.telemetry, now_ms_());
}

void CalloutSpeaker::ConnectionChanged(bool connected) {
    if (connected == connected_) return;
    connected_ = connected;
    if (in_replay_) return;  // the replay is the source until it ends
    if (connected) {
        monitor_.Begin(now_ms_());
    } else {
        monitor_.End();
    }
}

void CalloutSpeaker::PortFailed() {
    if (!connected_) return;
    connected_ = false;
    if (!in_replay_) monitor_.Failed();
}

void CalloutSpeaker::Tick() {
    const int64_t now = now_ms_();
    const bool replay = replaying_ && replaying_();
    if (replay != in_replay_) {
        // A replay is a flight of its own: nothing heard live carries over
        // into it, nor any state replayed into the live link after it (the
        // replay's last callouts are still spoken).
        in_replay_ = replay;
        if (replay) queue_.Clear();
        monitor_.Reset();
        if (replay ? speak_replay_ : connected_) monitor_.Begin(now);
    }
    if (Listening()) monitor_.Tick(now, link_.stats.good_frames);
    if (monitor_.cells() != cells_shown_) {
        cells_shown_ = monitor_.cells();
        emit CellsGuessed(cells_shown_, monitor_.battery_threshold());
    }
    if (!started_ || unavailable_ || synthesising_ || !audio_.Finished()) return;
    std::optional<Callout> next = queue_.Pop();
    if (!next) return;
    synthesising_ = true;
    worker_->Speak(std::move(next->text), monitor_.settings().volume);
}

void CalloutSpeaker::Played(SpokenText spoken) {
    synthesising_ = false;
    if (spoken.samples.empty()) {
        if (!spoken.error.empty() && !unavailable_) {
            unavailable_ = true;
            emit Unavailable(QString::fromStdString(spoken.error));
        }
        return;
    }
    if (!monitor_.settings().enabled) return;  // turned off while it was made
    if (spoken.sample_rate != audio_rate_) {
        audio_.Close();
        std::string error;
        if (!audio_.Open(&error, {spoken.sample_rate, true})) {
            unavailable_ = true;
            emit Unavailable(QString::fromStdString(error));
            return;
        }
        audio_rate_ = spoken.sample_rate;
    }
    audio_.Play(std::span<const int16_t>(spoken.samples));
    emit Speaking(QString::fromStdString(spoken.text));
}

}  // namespace sky::console
