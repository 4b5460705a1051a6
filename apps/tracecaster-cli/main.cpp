// tracecaster-cli: converts one flight log from the command line, writing the
// same files as the converter window for the same choices.

#include <iostream>
#include <string_view>
#include <vector>

#include "tracecaster/cli_run.h"
#include "tracecaster/run_guarded.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    int status = sky::trace::kExitFailed;
    sky::trace::RunGuarded(
        [&] { status = sky::trace::RunTracecasterCli(args, std::cout, std::cerr); },
        [](const std::string& message) { std::cerr << "tracecaster-cli: " << message << '\n'; });
    return status;
}
