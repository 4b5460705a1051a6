#pragma once
// Speech synthesis off the window thread: texts go in one at a time, the
// samples come back through a callback on the worker thread, which the
// caller hands on to its own thread (a queued signal in a window).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sky {

struct SpokenText {
    std::string text;
    std::vector<int16_t> samples;  // signed 16-bit mono; empty when it failed
    int sample_rate = 0;
    std::string error;  // why there is no speech at all
};

class SpeechWorker {
public:
    using Done = std::function<void(SpokenText)>;

    // `done` runs on the worker thread, once per Speak.
    explicit SpeechWorker(Done done);
    ~SpeechWorker();
    SpeechWorker(const SpeechWorker&) = delete;
    SpeechWorker& operator=(const SpeechWorker&) = delete;

    // Queues a text; a text still waiting is replaced (the caller keeps its
    // own order and sends the next only when the last one came back).
    void Speak(std::string text, int volume);

private:
    struct Job {
        std::string text;
        int volume;
    };
    void Run();

    Done done_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> job_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace sky
