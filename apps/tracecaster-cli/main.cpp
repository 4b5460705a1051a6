// tracecaster-cli: converts one flight log from the command line, writing the
// same files as the converter window for the same choices, or draws its plot.
// Built as tracecaster-plot, it draws the plots itself; built as
// tracecaster-cli, it runs tracecaster-plot from its own folder for them.

#include <iostream>
#include <string_view>
#include <vector>

#include "tracecaster/cli_run.h"
#include "tracecaster/run_guarded.h"

#ifdef SKY_CLI_PLOTS
#include <QGuiApplication>

#include "tracecaster/plot_png.h"

namespace {

// Qt starts only for a plot, and always offscreen: no display is needed.
bool WritePlot(const sky::trace::CliOptions& options, const sky::trace::FlightValues& flight,
               std::string& error) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tracecaster-cli";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    return sky::trace::WriteCliPlot(options, flight, error);
}

}  // namespace
#else
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tracecaster/cli_options.h"

namespace {

bool AsksForAPlot(const std::vector<std::string_view>& args) {
    sky::trace::CliOptions options;
    std::string error;
    return sky::trace::ParseCliArgs(args, options, error) && !options.help && !options.version &&
           !options.plot_columns.empty();
}

// Replaces this process with tracecaster-plot from the same folder, given
// the same arguments. Returns only when there is none (a build without Qt)
// or it cannot be started; the latter is said on standard error.
bool HandOverToPlotter(char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return false;
    const std::string plotter = (self.parent_path() / "tracecaster-plot").string();
    if (::access(plotter.c_str(), X_OK) != 0) return false;
    ::execv(plotter.c_str(), argv);
    std::cerr << "tracecaster-cli: cannot start " << plotter << ": " << std::strerror(errno)
              << '\n';
    return true;
}

}  // namespace
#endif

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    sky::trace::PlotWriter plot;
#ifdef SKY_CLI_PLOTS
    plot = &WritePlot;
#endif
    int status = sky::trace::kExitFailed;
    sky::trace::RunGuarded(
        [&] {
#ifndef SKY_CLI_PLOTS
            if (AsksForAPlot(args) && HandOverToPlotter(argv)) return;
#endif
            status = sky::trace::RunTracecasterCli(args, std::cout, std::cerr, plot);
        },
        [](const std::string& message) { std::cerr << "tracecaster-cli: " << message << '\n'; });
    return status;
}
