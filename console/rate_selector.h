#pragma once
// The main window's telemetry rate selectors.

#include <QComboBox>

namespace sky::console {

// A rate selector: items "off", "1", "2", "5", "10", hint "Updates per second".
QComboBox* MakeRateSelector(QWidget* parent, const char* name);

}  // namespace sky::console
