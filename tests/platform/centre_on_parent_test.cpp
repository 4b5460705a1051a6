/*
 * Checks that a tool window opens centred over its parent once, and that later shows leave it
 * where it was moved.
 */
#include "platform/centre_on_parent.h"

#include <gtest/gtest.h>

namespace sky {
namespace {

TEST(CentreOnParent, FirstShowIsCentredAndTheUsersPlaceIsKeptAfter) {
    QWidget main;
    main.setGeometry(100, 80, 800, 600);
    main.show();
    // Qt::Tool makes it a window of its own, still owned by main.
    auto* tool = new QWidget(&main, Qt::Tool);
    tool->resize(200, 100);
    CentreOnParentAtFirstShow(tool);
    tool->show();
    EXPECT_EQ(tool->frameGeometry().center(), main.frameGeometry().center());

    tool->hide();
    tool->move(10, 20);  // the user moved it
    tool->show();
    EXPECT_EQ(tool->pos(), QPoint(10, 20));
}

}  // namespace
}  // namespace sky
