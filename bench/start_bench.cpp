// CPU time and private memory from exec to the first frame of the station's
// main window, against a one-label window program started the same way (each
// program reports them itself through SKY_FIRST_FRAME_REPORT). Both start in
// a fresh folder of their own, with the station's images linked in and its
// settings file left from a first, untimed start. The platform is offscreen
// unless QT_QPA_PLATFORM says otherwise (e.g. xcb on Xvfb).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

struct StartCost {
    double cpu_ms = 0;
    double private_kb = 0;
};

// A folder of its own, emptied and removed at the end.
class Sandbox {
public:
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "sky-start-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
        fs::create_directory_symlink(SKY_SOURCE_DIR "/img", path_ / "img");
        fs::create_directory_symlink(SKY_SOURCE_DIR "/redist", path_ / "redist");
    }
    ~Sandbox() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Runs `program` in `folder` until its first frame; nothing when it failed
// or did not report.
std::optional<StartCost> StartOnce(const char* program, const fs::path& folder) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        // The sound libraries' complaints about a machine without sound
        // would drown the table.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        // Its own home and runtime folder: no settings of the user's, no
        // running copy of the station in the way.
        if (chdir(folder.c_str()) != 0) _exit(127);
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        setenv("SKY_FIRST_FRAME_REPORT", "1", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    StartCost cost;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "cpu_ms=%lf private_kb=%lf", &cost.cpu_ms, &cost.private_kb) !=
            2) {
        return std::nullopt;
    }
    return cost;
}

// Each iteration starts both programs; the time shown is the station's CPU.
void BM_StartToFirstFrame(benchmark::State& state) {
    Sandbox label_folder;
    Sandbox station_folder;
    // The station's first start creates its settings file: not timed.
    if (!StartOnce(SKY_ONE_LABEL, label_folder.path()) ||
        !StartOnce(SKY_STATION, station_folder.path())) {
        state.SkipWithError("a program did not report its first frame");
        return;
    }
    StartCost label_sum;
    StartCost station_sum;
    for (auto _ : state) {
        const std::optional<StartCost> label = StartOnce(SKY_ONE_LABEL, label_folder.path());
        const std::optional<StartCost> station = StartOnce(SKY_STATION, station_folder.path());
        if (!label || !station) {
            state.SkipWithError("a program did not report its first frame");
            return;
        }
        label_sum.cpu_ms += label->cpu_ms;
        label_sum.private_kb += label->private_kb;
        station_sum.cpu_ms += station->cpu_ms;
        station_sum.private_kb += station->private_kb;
        state.SetIterationTime(station->cpu_ms / 1e3);
    }
    using benchmark::Counter;
    state.counters["label_cpu_ms"] = Counter(label_sum.cpu_ms, Counter::kAvgIterations);
    state.counters["station_cpu_ms"] = Counter(station_sum.cpu_ms, Counter::kAvgIterations);
    state.counters["cpu_ratio"] = station_sum.cpu_ms / label_sum.cpu_ms;
    state.counters["label_private_MB"] =
        Counter(label_sum.private_kb / 1024, Counter::kAvgIterations);
    state.counters["station_private_MB"] =
        Counter(station_sum.private_kb / 1024, Counter::kAvgIterations);
    state.counters["private_ratio"] = station_sum.private_kb / label_sum.private_kb;
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
