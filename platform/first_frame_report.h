#pragma once
// The start benchmark's measuring point: when the environment variable
// SKY_FIRST_FRAME_REPORT is set, the program ends as soon as `window` has
// drawn its first frame, after writing to standard output what that start
// cost: "cpu_ms=<user+system CPU of all threads> private_kb=<memory written
// by the process alone>".
// Without the variable it does nothing; only the benchmark sets it.

class QWidget;

namespace sky {

inline constexpr const char* kFirstFrameReportVariable = "SKY_FIRST_FRAME_REPORT";

void ReportFirstFrameIfAsked(QWidget& window);

}  // namespace sky
