#pragma once
// A very small BASIC, enough to list and run the board's stored script:
// numbered lines with REM, PRINT, LET (or plain assignment), GOTO,
// IF ... THEN, END; integer variables A to Z; + - * / and comparisons.

#include <string>
#include <string_view>

namespace sky::sim {

// Runs the program and returns what it printed. Errors end the run with a
// message naming the line; a run longer than max_steps statements is stopped.
std::string RunBasic(std::string_view program, int max_steps = 10000);

}  // namespace sky::sim
