#pragma once
// BASIC colouring for the code editor: comments green, keywords blue,
// numbers fuchsia, strings maroon. A line is coloured on its own; nothing
// carries over from one line to the next.

#include <QColor>
#include <QStringView>
#include <QSyntaxHighlighter>
#include <vector>

namespace sky {

enum class BasicToken { comment, keyword, number, string };

struct BasicSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    BasicToken kind = BasicToken::comment;
    bool operator==(const BasicSpan&) const = default;
};

// The coloured pieces of one line, in order. A comment starts with ' or
// REM and runs to the end of the line; a string runs to its closing quote
// ("" inside it is a quote) or the end of the line.
std::vector<BasicSpan> BasicSpans(QStringView line);

QColor BasicTokenColour(BasicToken kind);

class BasicHighlighter : public QSyntaxHighlighter {
public:
    explicit BasicHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

protected:
    void highlightBlock(const QString& text) override;
};

}  // namespace sky
