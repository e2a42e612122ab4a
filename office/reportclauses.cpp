/*
 * Turns the clause text of a report into a ReportClauses value in two passes. The first,
 * clauseWords(), finds the clause words and their positions without judging their order; the
 * second, parseReportClauses(), cuts the text between neighbouring words into arguments and hands
 * each expression to the engine's parser. Nothing is evaluated here. The first problem ends the
 * reading, and its message quotes the text through quoted().
 */
#include "office/reportclauses.h"

#include <QStringList>

#include <vector>

using namespace Qt::StringLiterals;

namespace office {

namespace {

enum class Word { For, While, Next, Record, Rest, All };

struct Found {
    Word word;
    QString spelling;
    qsizetype start; // of the word
    qsizetype end; // just after it
};

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

std::optional<Word> wordOf(const QString &ident)
{
    const QString w = ident.toUpper();
    if (w == u"FOR"_s)
        return Word::For;
    if (w == u"WHILE"_s)
        return Word::While;
    if (w == u"NEXT"_s)
        return Word::Next;
    if (w == u"RECORD"_s)
        return Word::Record;
    if (w == u"REST"_s)
        return Word::Rest;
    if (w == u"ALL"_s)
        return Word::All;
    return std::nullopt;
}

// The clause words that stand outside quotes, braces and parentheses. An
// unclosed quote runs to the end: the condition's parser then says so.
std::vector<Found> clauseWords(const QString &text)
{
    std::vector<Found> out;
    int depth = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        // Skips to the first closing character, with no nesting. A doubled quote such as 'it''s'
        // needs no special case: it reads as two quoted pieces side by side, with nothing between
        // them.
        if (c == u'\'' || c == u'"' || c == u'[' || c == u'{') {
            const QChar close = c == u'[' ? u']' : (c == u'{' ? u'}' : c);
            const qsizetype end = text.indexOf(close, i + 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (c == u'(') {
            ++depth;
            ++i;
            continue;
        }
        if (c == u')') {
            // A stray closing parenthesis must not take the depth below zero, or the clause words
            // after it would no longer be seen at depth 0 and would sink into the previous
            // argument.
            depth = std::max(0, depth - 1);
            ++i;
            continue;
        }
        if (isIdentStart(c)) {
            const qsizetype start = i;
            while (i < n && isIdentChar(text.at(i)))
                ++i;
            // "m.next" or ".and." is a name, not a clause word.
            const bool qualified = start > 0 && text.at(start - 1) == u'.';
            if (depth == 0 && !qualified) {
                const QString ident = text.mid(start, i - start);
                if (const auto w = wordOf(ident))
                    out.push_back({*w, ident.toUpper(), start, i});
            }
            continue;
        }
        if (c.isDigit()) {
            // "1e5", "12abc": digits with what follows are one token.
            while (i < n && isIdentChar(text.at(i)))
                ++i;
            continue;
        }
        ++i;
    }
    return out;
}

// Used in messages only. Line breaks and runs of spaces become one space; a text of 80 characters
// stays whole, one of 81 becomes its first 80 and an ellipsis.
QString quoted(const QString &text)
{
    QString t = text.simplified();
    if (t.size() > 80)
        t = t.left(80) + u'…';
    return u"«"_s + t + u"»"_s;
}

} // namespace

std::optional<ReportClauses> parseReportClauses(const QString &text, QString *error)
{
    const auto refuse = [&](const QString &what) -> std::optional<ReportClauses> {
        if (error)
            *error = u"Неверное условие отчета "_s + quoted(text) + u": "_s + what;
        return std::nullopt;
    };
    ReportClauses out;
    if (text.trimmed().isEmpty())
        return out;
    const std::vector<Found> words = clauseWords(text);
    // Without any clause word the whole text counts as standing before the first one, so a bare
    // condition such as "a > 1" is refused rather than taken for FOR.
    const qsizetype firstStart = words.empty() ? text.size() : words.front().start;
    if (!text.left(firstStart).trimmed().isEmpty())
        return refuse(u"условие начинается со слова FOR, WHILE, NEXT, RECORD, REST или ALL"_s);
    bool scopeGiven = false;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const Found &w = words[k];
        // An argument runs from the end of its word to the start of the next. In "NEXT 5 FOR a >
        // 1" NEXT spans 0 to 4 and FOR starts at 7, so NEXT gets " 5 " and FOR the rest.
        const qsizetype argEnd = k + 1 < words.size() ? words[k + 1].start : text.size();
        const QString arg = text.mid(w.end, argEnd - w.end);
        const auto expression = [&](engine::expr::Expr *target) -> bool {
            if (arg.trimmed().isEmpty()) {
                refuse(u"после "_s + w.spelling + u" нет выражения"_s);
                return false;
            }
            engine::expr::Diagnostic diag;
            *target = engine::expr::parse(arg, &diag);
            if (!target->isValid()) {
                refuse(w.spelling + u": "_s + diag.message);
                return false;
            }
            return true;
        };
        // ALL, REST, NEXT and RECORD share one flag, so a second scope is refused even when it
        // repeats the first.
        const auto scope = [&](ReportClauses::Scope s) -> bool {
            if (scopeGiven) {
                refuse(u"задано больше одной области (ALL, REST, NEXT, RECORD)"_s);
                return false;
            }
            scopeGiven = true;
            out.scope = s;
            return true;
        };
        switch (w.word) {
        case Word::For:
            // The condition is valid here only if an earlier FOR has parsed, since a failed parse
            // ends the reading; no separate flag is needed.
            if (out.forCondition.isValid())
                return refuse(u"FOR задано дважды"_s);
            if (!expression(&out.forCondition))
                return std::nullopt;
            break;
        case Word::While:
            if (out.whileCondition.isValid())
                return refuse(u"WHILE задано дважды"_s);
            if (!expression(&out.whileCondition))
                return std::nullopt;
            break;
        case Word::Next:
        case Word::Record:
            if (!scope(w.word == Word::Next ? ReportClauses::Scope::Next
                                            : ReportClauses::Scope::Record)
                || !expression(&out.count))
                return std::nullopt;
            break;
        case Word::Rest:
        case Word::All:
            if (!scope(
                    w.word == Word::Rest ? ReportClauses::Scope::Rest : ReportClauses::Scope::All))
                return std::nullopt;
            if (!arg.trimmed().isEmpty())
                return refuse(u"после "_s + w.spelling + u" лишний текст "_s + quoted(arg));
            break;
        }
    }
    return out;
}

} // namespace office
