// tracecaster-cli: converts one flight log from the command line, writing the
// same files as the converter window for the same choices, or draws its plot.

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
#endif

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    sky::trace::PlotWriter plot;
#ifdef SKY_CLI_PLOTS
    plot = &WritePlot;
#endif
    int status = sky::trace::kExitFailed;
    sky::trace::RunGuarded(
        [&] { status = sky::trace::RunTracecasterCli(args, std::cout, std::cerr, plot); },
        [](const std::string& message) { std::cerr << "tracecaster-cli: " << message << '\n'; });
    return status;
}
