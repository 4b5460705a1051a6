/*
 * Fills a combo box from kRateItems, so the order of that list fixes each item's index.
 */
#include "console/rate_selector.h"

#include "console/board_commands.h"
#include "platform/widget_helpers.h"

namespace sky::console {

QComboBox* MakeRateSelector(QWidget* parent, const char* name) {
    QStringList items;
    for (const char* item : kRateItems) items << item;
    return MakeComboBox(parent, name, items, "Updates per second");
}

}  // namespace sky::console
