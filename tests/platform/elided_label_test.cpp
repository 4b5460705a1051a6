// A label between two buttons: its text, however long, moves nothing.
#include "platform/elided_label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPushButton>
#include <QToolTip>

namespace sky {
namespace {

// The window is declared before the widgets because it is their parent, and they exist before the
// constructor body lays them out. Only the label has a stretch factor, so it takes the spare width
// between the buttons.
class ElidedLabelTest : public ::testing::Test {
protected:
    ElidedLabelTest() {
        auto* row = new QHBoxLayout(&window);
        row->addWidget(left);
        row->addWidget(label, 1);
        row->addWidget(right);
        window.resize(300, 40);
        window.show();
        QApplication::processEvents();
    }

    // Window coordinates make the places before and after a text change comparable.
    QRect Place(QWidget* w) const { return QRect(w->mapTo(&window, QPoint()), w->size()); }

    QWidget window;
    QPushButton* left = new QPushButton("Left", &window);
    ElidedLabel* label = new ElidedLabel(&window);
    QPushButton* right = new QPushButton("Right", &window);
};

TEST_F(ElidedLabelTest, LongTextIsCutShortAndShownWholeAsTooltip) {
    const QSize window_size = window.size();
    const QRect left_place = Place(left), right_place = Place(right), label_place = Place(label);
    // The size hint is taken too, because a hint that grew with the text would make the layout
    // move the neighbours.
    const QSize hint = label->sizeHint();

    const QString long_text = "Image 10001 bytes, SHA-256 " + QString(64, QLatin1Char('c'));
    label->setText(long_text);
    QApplication::processEvents();
    EXPECT_EQ(window.size(), window_size);
    EXPECT_EQ(Place(left), left_place);
    EXPECT_EQ(Place(right), right_place);
    EXPECT_EQ(Place(label), label_place);
    EXPECT_EQ(label->sizeHint(), hint);
    EXPECT_EQ(label->text(), long_text);
    ASSERT_TRUE(label->IsElided());
    EXPECT_TRUE(label->ShownText().endsWith(QChar(0x2026)));
    // U+2026 is the ellipsis; with that one character chopped off, the rest must be an unaltered
    // start of the full text.
    EXPECT_TRUE(long_text.startsWith(label->ShownText().chopped(1)));

    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(label, &help);
    EXPECT_EQ(QToolTip::text(), long_text);
}

TEST_F(ElidedLabelTest, TextThatFitsIsShownAsItIs) {
    for (const QString& text : {QString("FW updated"), QString()}) {
        label->setText(text);
        EXPECT_FALSE(label->IsElided()) << text.toStdString();
        EXPECT_EQ(label->ShownText(), text);
    }
    // A line break is shown as a blank, and that counts as elided even though the text would fit,
    // because what is shown differs from the text.
    label->setText("two\nlines");
    EXPECT_TRUE(label->IsElided());
    EXPECT_EQ(label->ShownText(), "two lines");
}

}  // namespace
}  // namespace sky
