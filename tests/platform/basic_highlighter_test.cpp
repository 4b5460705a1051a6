/*
 * Checks how a line of BASIC is split into coloured spans and how those spans end up as formats on
 * a document. The first test calls BasicSpans directly with plain strings; the other two go
 * through BasicHighlighter and read the formats back from the first block's layout.
 */
#include "platform/basic_highlighter.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "platform/display_theme.h"

namespace sky {
namespace {

using K = BasicToken;

// Each span is start, length and token, and text without a span, such as the name N, stays
// uncoloured. Digits inside a name are no number: A1 gets no span, while 2.5E-3 is one span of 6
// from column 12. A doubled quote does not end a string.
TEST(BasicHighlighter, SpansOfALine) {
    struct Case {
        QString line;
        std::vector<BasicSpan> spans;
    };
    const Case cases[] = {
        {"10 PRINT \"Hi\"; N", {{0, 2, K::number}, {3, 5, K::keyword}, {9, 4, K::string}}},
        {"20 rem all of it \"x\" 5", {{0, 2, K::number}, {3, 19, K::comment}}},
        {"30 LET A1 = 2.5E-3 ' note",
         {{0, 2, K::number}, {3, 3, K::keyword}, {12, 6, K::number}, {19, 6, K::comment}}},
        {"IF X THEN GOTO 10",
         {{0, 2, K::keyword}, {5, 4, K::keyword}, {10, 4, K::keyword}, {15, 2, K::number}}},
        {"A$ = \"say \"\"hi\"\"\" + B$", {{5, 12, K::string}}},
        {"PRINT \"open", {{0, 5, K::keyword}, {6, 5, K::string}}},
        {"X = &HFF + .5", {{4, 4, K::number}, {11, 2, K::number}}},
        {"REMARK = 1", {{9, 1, K::number}}},  // a name that starts like REM
        {"print Next fortune", {{0, 5, K::keyword}, {6, 4, K::keyword}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(BasicSpans(c.line), c.spans) << c.line.toStdString();
}

TEST(BasicHighlighter, ColoursTheDocument) {
    QTextDocument document;
    BasicHighlighter highlighter(&document);
    document.setPlainText("10 PRINT \"A\" ' x");
    // Runs the pass at once, so the formats can be read without an event loop.
    highlighter.rehighlight();
    const QList<QTextLayout::FormatRange> formats = document.firstBlock().layout()->formats();
    ASSERT_EQ(formats.size(), 4);
    const QColor expected[] = {QColor(255, 0, 255), QColor(0, 0, 255), QColor(128, 0, 0),
                               QColor(0, 128, 0)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(formats[i].format.foreground().color(), expected[i]) << i;
    }
}

TEST(BasicHighlighter, ColoursReadOnTheDarkTheme) {
    ApplyDisplayTheme(DisplayTheme::kDark);
    QTextDocument document;
    BasicHighlighter highlighter(&document);
    document.setPlainText("10 PRINT \"A\" ' x");
    highlighter.rehighlight();
    const QColor base = QGuiApplication::palette().color(QPalette::Base);
    for (const QTextLayout::FormatRange& range : document.firstBlock().layout()->formats()) {
        EXPECT_GE(ContrastRatio(range.format.foreground().color(), base), kReadableContrast)
            << range.start;
    }
    // The theme is application-wide, so it is put back for the tests that follow.
    ApplyDisplayTheme(DisplayTheme::kSystem);
}

}  // namespace
}  // namespace sky
