/*
 * Runs a small integer BASIC program and returns everything it printed, with any error message at
 * the end. RunBasic sorts the lines by number, then executes one at a time through a fresh
 * Statement, which evaluates the text while parsing it and answers with where to go next. Only the
 * 26 variables and the output outlive a statement. A BasicError thrown at any depth of the parser
 * ends the run.
 */
#include "boardsim/tiny_basic.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <stdexcept>

namespace sky::sim {
namespace {

struct BasicError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads one statement of one line; variables live in the interpreter.
class Statement {
public:
    Statement(std::string_view text, std::array<int32_t, 26>& vars) : s_(text), vars_(vars) {}

    enum class Flow { kNext, kJump, kEnd };
    // jump is meaningful only when the result is kJump; the caller must ignore it otherwise.
    Flow Run(std::string& out, int& jump) {
        Blank();
        if (Keyword("REM") || Peek() == '\'') return Flow::kNext;
        if (Keyword("PRINT")) {
            Print(out);
            return Flow::kNext;
        }
        if (Keyword("GOTO")) {
            jump = Expression();
            return Flow::kJump;
        }
        if (Keyword("END")) return Flow::kEnd;
        if (Keyword("IF")) {
            const bool condition = Condition();
            if (!Keyword("THEN")) throw BasicError("THEN expected");
            Blank();
            if (std::isdigit(static_cast<unsigned char>(Peek()))) {
                // The target is read even when the condition is false. Only a leading digit marks
                // a jump, but a whole expression follows, so THEN 10*A works.
                jump = Expression();
                return condition ? Flow::kJump : Flow::kNext;
            }
            // When the condition is false the rest of the line is never parsed, so mistakes in it
            // show only once it runs. The recursion allows another IF after THEN.
            return condition ? Run(out, jump) : Flow::kNext;
        }
        // LET is optional, so the result is ignored.
        Keyword("LET");
        Blank();
        const int var = Variable();
        Blank();
        if (Next() != '=') throw BasicError("= expected");
        vars_[var] = Expression();
        return Flow::kNext;
    }

private:
    // A zero character stands for the end of the text, which spares the callers a bounds check.
    char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    char Next() { return pos_ < s_.size() ? s_[pos_++] : '\0'; }
    void Blank() {
        while (Peek() == ' ' || Peek() == '\t') ++pos_;
    }
    bool Keyword(std::string_view word) {
        Blank();
        // pos_ never passes the end of the text, so this subtraction cannot wrap.
        if (s_.size() - pos_ < word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i) {
            if (std::toupper(static_cast<unsigned char>(s_[pos_ + i])) != word[i]) return false;
        }
        // Moves on only after a full match, so a failed try leaves the text for the next keyword.
        // No blank is needed after the word: GOTO10 jumps to 10.
        pos_ += word.size();
        return true;
    }
    int Variable() {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(Next())));
        if (c < 'A' || c > 'Z') throw BasicError("variable expected");
        return c - 'A';
    }
    void Print(std::string& out) {
        // Stays true for a bare PRINT, which gives an empty line. A separator after the last item
        // clears it, so PRINT "A"; lets the next output continue on the same line.
        bool newline = true;
        for (Blank(); Peek() != '\0'; Blank()) {
            if (Peek() == '"') {
                const size_t close = s_.find('"', pos_ + 1);
                if (close == std::string_view::npos) throw BasicError("unterminated string");
                out += s_.substr(pos_ + 1, close - pos_ - 1);
                pos_ = close + 1;
            } else {
                out += std::to_string(Expression());
            }
            Blank();
            newline = true;
            if (Peek() == ';' || Peek() == ',') {
                // A comma puts one blank between the items, a semicolon nothing.
                out += Next() == ',' ? " " : "";
                newline = false;
            } else if (Peek() != '\0') {
                throw BasicError("; expected");
            }
        }
        if (newline) out += "\r\n";
    }
    bool Condition() {
        const int32_t left = Expression();
        Blank();
        std::string op;
        while (Peek() == '<' || Peek() == '>' || Peek() == '=') op += Next();
        const int32_t right = Expression();
        if (op == "=") return left == right;
        if (op == "<>") return left != right;
        if (op == "<") return left < right;
        if (op == ">") return left > right;
        if (op == "<=") return left <= right;
        if (op == ">=") return left >= right;
        throw BasicError("comparison expected");
    }
    // Integer arithmetic wraps like the board's 32-bit numbers.
    static int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
    int32_t Expression() {
        int32_t v = Term();
        // Looping instead of recursing groups from the left: 10-3-2 is 5. Term takes products
        // first, so 2+3*4 is 14.
        for (Blank(); Peek() == '+' || Peek() == '-'; Blank()) {
            v = Next() == '+' ? Wrap(int64_t{v} + Term()) : Wrap(int64_t{v} - Term());
        }
        return v;
    }
    int32_t Term() {
        int32_t v = Factor();
        for (Blank(); Peek() == '*' || Peek() == '/'; Blank()) {
            const char op = Next();
            const int32_t f = Factor();
            if (op == '*') {
                v = Wrap(int64_t{v} * f);
            } else {
                if (f == 0) throw BasicError("division by zero");
                // Division drops the fraction towards zero, so -7/2 is -3. In 64 bits -2147483648
                // / -1 is defined, and it wraps back to -2147483648.
                v = Wrap(int64_t{v} / f);
            }
        }
        return v;
    }
    int32_t Factor() {
        Blank();
        const char c = Peek();
        if (c == '-') {
            ++pos_;
            return Wrap(-int64_t{Factor()});
        }
        if (c == '(') {
            ++pos_;
            const int32_t v = Expression();
            Blank();
            if (Next() != ')') throw BasicError(") expected");
            return v;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            int64_t v = 0;
            while (std::isdigit(static_cast<unsigned char>(Peek())))
                v = (v * 10 + (Next() - '0')) & 0xFFFFFFFF;
            return Wrap(v);
        }
        return vars_[Variable()];
    }

    std::string_view s_;
    size_t pos_ = 0;
    std::array<int32_t, 26>& vars_;
};

}  // namespace

std::string RunBasic(std::string_view program, int max_steps) {
    // Lines by number; unnumbered lines follow the last numbered one.
    std::map<int64_t, std::string_view> lines;
    int64_t last = 0;
    size_t start = 0;
    while (start < program.size()) {
        size_t end = program.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = program.size();
        std::string_view line = program.substr(start, end - start);
        start = end + 1;
        size_t i = line.find_first_not_of(" \t");
        // Blank lines, including the empty one between \r and \n, take no line number.
        if (i == std::string_view::npos) continue;
        int64_t number = 0;
        size_t digits = i;
        // Reading stops once the number reaches 1000000000, so it has at most ten digits and fits;
        // further digits become part of the statement.
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits])) &&
               number < 1000000000) {
            number = number * 10 + (line[digits++] - '0');
        }
        last = digits > i ? number : last + 1;
        lines[last] = line.substr(digits);
    }

    std::string out;
    std::array<int32_t, 26> vars{};
    auto at = lines.begin();
    for (int steps = 0; at != lines.end(); ++steps) {
        // Counts executed lines, which ends loops such as 10 GOTO 10; the output so far is still
        // returned.
        if (steps >= max_steps)
            return out + "Stopped after " + std::to_string(max_steps) + " steps\r\n";
        int jump = 0;
        // Copied now because a failed GOTO leaves at on the end of the map, while the message must
        // name the line that jumped.
        const int64_t number = at->first;
        try {
            Statement statement(at->second, vars);
            switch (statement.Run(out, jump)) {
                case Statement::Flow::kNext:
                    ++at;
                    break;
                case Statement::Flow::kEnd:
                    return out;
                case Statement::Flow::kJump:
                    at = lines.find(jump);
                    if (at == lines.end()) throw BasicError("no line " + std::to_string(jump));
                    break;
            }
        } catch (const BasicError& e) {
            return out + "Error in line " + std::to_string(number) + ": " + e.what() + "\r\n";
        }
    }
    return out;
}

}  // namespace sky::sim
