/*
 * Splits a line of BASIC into coloured spans and applies them to the editor's text. BasicSpans
 * scans from left to right and decides by the first character of each piece whether it is a
 * comment, string, number or word; whatever fits none of these gets no span. For each text block
 * highlightBlock runs the scan, looks up the colour of every span and adapts it to the current
 * palette. No state is kept between blocks.
 */
#include "platform/basic_highlighter.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTextCharFormat>
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/display_theme.h"

namespace sky {
namespace {

// Sorted, for the binary search.
constexpr std::string_view kKeywords[] = {
    "AND",   "AS",     "CALL",  "CASE",  "CLS",   "CONST", "DATA", "DIM",      "DO",
    "ELSE",  "ELSEIF", "END",   "ENDIF", "EXIT",  "FALSE", "FOR",  "FUNCTION", "GOSUB",
    "GOTO",  "IF",     "INPUT", "IS",    "LET",   "LIST",  "LOOP", "MOD",      "NEW",
    "NEXT",  "NOT",    "ON",    "OR",    "PRINT", "READ",  "REM",  "RESTORE",  "RETURN",
    "RUN",   "SELECT", "SLEEP", "STEP",  "STOP",  "SUB",   "THEN", "TO",       "TRUE",
    "UNTIL", "WAIT",   "WEND",  "WHILE", "WITH",  "XOR"};
// The binary search misses words if a keyword is added out of order, so the build stops instead.
static_assert(std::is_sorted(std::begin(kKeywords), std::end(kKeywords)));

bool IsKeyword(QStringView word) {
    // The longest keyword, FUNCTION, has 8 letters, so longer words are turned away before the
    // copy is made.
    if (word.size() > 8) return false;
    std::string upper;
    for (QChar c : word) upper += static_cast<char>(c.toUpper().toLatin1());
    return std::binary_search(std::begin(kKeywords), std::end(kKeywords), std::string_view(upper));
}

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsWordStart(QChar c) { return (c.isLetter() && c.unicode() < 0x80) || c == u'_'; }
bool IsWordChar(QChar c) { return IsWordStart(c) || IsDigit(c); }
bool IsHexDigit(QChar c) { return IsDigit(c) || (c.toUpper() >= u'A' && c.toUpper() <= u'F'); }

// The end of a number starting at i: digits with a point and an exponent,
// or &H with hexadecimal digits.
qsizetype NumberEnd(QStringView line, qsizetype i) {
    const qsizetype n = line.size();
    if (line[i] == u'&') {
        // Steps over & and H without looking: the caller has already checked for them and for one
        // hexadecimal digit after them.
        i += 2;
        while (i < n && IsHexDigit(line[i])) ++i;
        return i;
    }
    while (i < n && IsDigit(line[i])) ++i;
    if (i < n && line[i] == u'.') {
        ++i;
        while (i < n && IsDigit(line[i])) ++i;
    }
    // The exponent is looked at through k, and i moves only once a digit is found. 2E+5 is one
    // number of four characters, while in 2E+ the number ends after the 2 and E is scanned as a
    // word.
    if (i < n && (line[i] == u'e' || line[i] == u'E')) {
        qsizetype k = i + 1;
        if (k < n && (line[k] == u'+' || line[k] == u'-')) ++k;
        if (k < n && IsDigit(line[k])) {
            while (k < n && IsDigit(line[k])) ++k;
            i = k;
        }
    }
    return i;
}

}  // namespace

std::vector<BasicSpan> BasicSpans(QStringView line) {
    std::vector<BasicSpan> spans;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = line[i];
        if (c == u'\'') {
            spans.push_back({i, n - i, BasicToken::comment});
            break;
        }
        if (c == u'"') {
            qsizetype k = i + 1;
            while (k < n) {
                // A quote ends the string unless another follows it, in which case both are
                // stepped over. In "a""b" the scan goes from the a at 1 to the pair at 2, then to
                // the b at 4, and stops at the quote at 5, giving a length of 6.
                if (line[k] == u'"' && !(k + 1 < n && line[k + 1] == u'"')) break;
                k += line[k] == u'"' ? 2 : 1;
            }
            // Takes in the closing quote; without one k is already n, and the minimum keeps the
            // span inside the line.
            k = std::min(n, k + 1);
            spans.push_back({i, k - i, BasicToken::string});
            i = k;
            continue;
        }
        // An & without H and a hexadecimal digit after it is no number and is skipped as a plain
        // character.
        const bool hex =
            c == u'&' && i + 2 < n && line[i + 1].toUpper() == u'H' && IsHexDigit(line[i + 2]);
        if (IsDigit(c) || hex || (c == u'.' && i + 1 < n && IsDigit(line[i + 1]))) {
            const qsizetype k = NumberEnd(line, i);
            spans.push_back({i, k - i, BasicToken::number});
            i = k;
            continue;
        }
        if (IsWordStart(c)) {
            qsizetype k = i;
            while (k < n && IsWordChar(line[k])) ++k;
            // With the $ in the word, a name such as IF$ matches no keyword and stays uncoloured.
            if (k < n && line[k] == u'$') ++k;  // string variables: A$
            const QStringView word = line.sliced(i, k - i);
            // The whole word is compared, so REMARK does not start a comment. Inside a string REM
            // is never reached, as strings are consumed above.
            if (word.compare(u"REM", Qt::CaseInsensitive) == 0) {
                spans.push_back({i, n - i, BasicToken::comment});
                break;
            }
            if (IsKeyword(word)) spans.push_back({i, k - i, BasicToken::keyword});
            i = k;
            continue;
        }
        ++i;
    }
    return spans;
}

QColor BasicTokenColour(BasicToken kind) {
    switch (kind) {
        case BasicToken::comment:
            return QColor(0x00, 0x80, 0x00);  // green
        case BasicToken::keyword:
            return QColor(0x00, 0x00, 0xFF);  // blue
        case BasicToken::number:
            return QColor(0xFF, 0x00, 0xFF);  // fuchsia
        case BasicToken::string:
            return QColor(0x80, 0x00, 0x00);  // maroon
    }
    return {};
}

namespace {

// The token colours as designed on a light background; on a dark one (the
// dark theme) they are lightened until they read.
QColor ShownColour(const QColor& colour) {
    const QColor base = QGuiApplication::palette().color(QPalette::Base);
    // The background counts as dark when white stands out from it more than black does.
    const bool dark = ContrastRatio(base, Qt::white) > ContrastRatio(base, Qt::black);
    return dark ? ReadableOn(colour, base) : colour;
}

}  // namespace

// The palette is read while the formats are set, so text already coloured keeps its old colours
// after a palette change until it is highlighted again.
void BasicHighlighter::highlightBlock(const QString& text) {
    for (const BasicSpan& span : BasicSpans(text)) {
        QTextCharFormat format;
        format.setForeground(ShownColour(BasicTokenColour(span.kind)));
        if (span.kind == BasicToken::keyword) format.setFontWeight(QFont::Bold);
        if (span.kind == BasicToken::comment) format.setFontItalic(true);
        setFormat(static_cast<int>(span.start), static_cast<int>(span.length), format);
    }
}

}  // namespace sky
