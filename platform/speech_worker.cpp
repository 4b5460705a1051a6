/*
 * Turns texts into samples on a thread of its own and hands them to a callback on that thread.
 * Speak fills a single slot and wakes Run, so a newer text replaces one not yet begun but does not
 * interrupt the one in work.
 */
#include "platform/speech_worker.h"

#include "platform/speech_synth.h"

namespace sky {

// The thread may run before the constructor ends, so the members Run uses must be initialised
// before thread_.
SpeechWorker::SpeechWorker(Done done) : done_(std::move(done)), thread_([this] { Run(); }) {}

SpeechWorker::~SpeechWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SpeechWorker::Speak(std::string text, int volume) {
    {
        std::lock_guard lock(mutex_);
        job_ = Job{std::move(text), volume};
    }
    wake_.notify_one();
}

void SpeechWorker::Run() {
    // The library is opened, used and closed on this thread only.
    SpeechSynth synth;
    std::string open_error;
    bool opened = false;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || job_.has_value(); });
            // Stopping wins over a waiting text, which is dropped.
            if (stop_) return;
            job = std::move(*job_);
            job_.reset();
        }
        if (!opened) {
            // Opening is tried once; after a failure each text is still answered, with the error
            // and no samples.
            opened = true;
            synth.Open(&open_error);
        }
        SpokenText spoken;
        spoken.text = std::move(job.text);
        spoken.samples = synth.Speak(spoken.text, job.volume);
        spoken.sample_rate = synth.sample_rate();
        spoken.error = open_error;
        done_(std::move(spoken));
    }
}

}  // namespace sky
