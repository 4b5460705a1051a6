#pragma once
// Speaks the callouts: feeds the telemetry and the clock to the callout core,
// takes one callout at a time from its queue, has it synthesised on the
// speech worker's thread and plays the samples through the audio output, so
// callouts never overlap and the window thread never synthesises.

#include <QObject>
#include <functional>
#include <memory>

#include "console/callouts.h"
#include "link/link.h"
#include "platform/audio_out.h"
#include "platform/speech_worker.h"

namespace sky::console {

class CalloutSpeaker : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<int64_t()>;  // milliseconds, steadily rising

    CalloutSpeaker(const TLink& link, Clock now_ms, QObject* parent = nullptr);
    ~CalloutSpeaker() override;

    // Opens the sound output. Without one the station runs on in silence and
    // `why_off` says why.
    bool Start(QString* why_off);
    void SetSettings(const CalloutSettings& settings, bool speak_during_replay);
    // Whether the frames come from a replayed log (asked on every tick).
    void SetReplaySource(std::function<bool()> replaying) { replaying_ = std::move(replaying); }

    void OnTelemetry(uint8_t type);
    // The port was opened, or closed on purpose.
    void ConnectionChanged(bool connected);
    // The open port failed (unplugged); the ConnectionChanged that follows
    // changes nothing.
    void PortFailed();
    // Every 100 ms: the silence watch, then the next callout when the last is done.
    void Tick();

    const CalloutMonitor& monitor() const { return monitor_; }

signals:
    void Speaking(const QString& text);    // a callout starts playing
    void Unavailable(const QString& why);  // speech cannot be made: callouts are off
    void CellsGuessed(int cells, float threshold_volts);

private:
    bool Listening() const { return !in_replay_ || speak_replay_; }
    void Played(SpokenText spoken);

    const TLink& link_;
    Clock now_ms_;
    std::function<bool()> replaying_;
    CalloutQueue queue_;
    CalloutMonitor monitor_{queue_};
    AudioOut audio_;
    int audio_rate_ = 0;
    bool started_ = false;
    bool connected_ = false;
    bool in_replay_ = false;
    bool speak_replay_ = false;
    bool synthesising_ = false;
    bool unavailable_ = false;
    int cells_shown_ = -1;
    // Last: its thread ends before the rest goes away.
    std::unique_ptr<SpeechWorker> worker_;
};

}  // namespace sky::console
