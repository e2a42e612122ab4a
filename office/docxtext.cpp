/*
 * Turns the XML of a word-processing document into flat text and carries edits of that text back
 * into the XML. A walk over a paragraph's runs gives a string in which a tab, break or object
 * takes one UTF-16 unit, and beside it the Pieces that tie offsets to nodes. Matcher finds spans
 * in such text, and replaceSpans leads them back through the Pieces to the nodes. Pieces describe
 * the paragraph as it was when walked, so they have to be collected again after an edit. Further
 * functions list paragraphs and tables through content controls, append text, and copy blocks out
 * as text.
 */
#include "office/docxtext.h"

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace office::docx {

namespace {

// One unit stands for a whole drawing, note reference or the like, so offsets in the text stay in
// step with the Pieces.
constexpr char16_t kObjectChar = u'\uFFFC';

bool named(pugi::xml_node n, const char *name) { return std::strcmp(n.name(), name) == 0; }

// Elements whose runs count as text of the paragraph around them. w:del and w:moveFrom are not
// listed, so deleted text and the old place of moved text stay out of the string and its offsets.
bool isContainer(const char *name)
{
    static const char *const list[] = {"w:hyperlink", "w:smartTag", "w:ins", "w:moveTo",
        "w:customXml", "w:fldSimple", "w:dir", "w:bdo", "w:sdtContent"};
    for (const char *c : list) {
        if (std::strcmp(name, c) == 0)
            return true;
    }
    return false;
}

// The one character that a run element stands for, or 0 for none.
char16_t runChar(pugi::xml_node n)
{
    const char *name = n.name();
    // Outside the w: prefix only mc:AlternateContent counts, as one object. Its branches are not
    // entered, so a drawing and its fallback are not both counted.
    if (name[0] != 'w' || name[1] != ':')
        return std::strcmp(name, "mc:AlternateContent") == 0 ? kObjectChar : 0;
    name += 2;
    // Run properties, the commonest, stand for no character.
    if (name[0] == 'r' && name[1] == 'P' && name[2] == 'r' && name[3] == 0)
        return 0;
    if (!std::strcmp(name, "tab") || !std::strcmp(name, "ptab"))
        return u'\t';
    if (!std::strcmp(name, "br")) {
        // A missing attribute reads as an empty string, so a plain w:br becomes a line break.
        const char *type = n.attribute("w:type").value();
        return (!std::strcmp(type, "page") || !std::strcmp(type, "column")) ? u'\f' : u'\v';
    }
    if (!std::strcmp(name, "cr"))
        return u'\v';
    if (!std::strcmp(name, "noBreakHyphen"))
        return u'\u2011';
    if (!std::strcmp(name, "softHyphen"))
        return u'\u00AD';
    if (!std::strcmp(name, "sym")) {
        bool ok = false;
        const uint code = qs(n.attribute("w:char").value()).toUInt(&ok, 16);
        // The code is hexadecimal: F0B7 gives U+F0B7. An unreadable one still yields an object
        // character, so the symbol keeps its one place in the text.
        return ok && code > 0 && code < 0xFFFF ? char16_t(code) : kObjectChar;
    }
    if (!std::strcmp(name, "drawing") || !std::strcmp(name, "pict") || !std::strcmp(name, "object")
        || !std::strcmp(name, "footnoteReference") || !std::strcmp(name, "endnoteReference")
        || !std::strcmp(name, "commentReference") || !std::strcmp(name, "ruby"))
        return kObjectChar;
    // Other elements, such as field instructions, take up no offset and get no Piece.
    return 0;
}

// The length in UTF-16 units of UTF-8 text, without converting it.
int utf16Length(const char *utf8)
{
    // Must agree with the length QString::fromUtf8 gives, as offsets from both ways of walking are
    // used alike. "aя😀" is 1 + 2 + 4 bytes and counts 1 + 1 + 2 = 4.
    int n = 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(utf8); *c; ++c) {
        if ((*c & 0xC0) != 0x80)
            n += (*c >= 0xF0) ? 2 : 1; // a lead byte; four-byte sequences are surrogate pairs
    }
    return n;
}

// Walks a paragraph's runs: the pieces with their places, and the text when
// text is given.
struct Collector {
    std::vector<Piece> *pieces = nullptr;
    QString *text = nullptr;
    int offset = 0;

    void run(pugi::xml_node r)
    {
        for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const char *name = c.name();
            if (name[0] == 'w' && name[1] == ':' && name[2] == 't' && name[3] == 0) {
                const char *value = c.child_value();
                // An empty w:t gets no Piece, as it holds no offset that pieceAt could look up.
                if (!*value)
                    continue;
                int length;
                // When the text is built anyway, the length comes from what was really appended;
                // otherwise it is counted without a conversion.
                if (text) {
                    const qsizetype before = text->size();
                    text->append(QString::fromUtf8(value));
                    length = int(text->size() - before);
                } else {
                    length = utf16Length(value);
                }
                if (pieces)
                    pieces->push_back({c, r, offset, length, true});
                offset += length;
                continue;
            }
            const char16_t ch = runChar(c);
            if (!ch)
                continue;
            if (pieces)
                pieces->push_back({c, r, offset, 1, false});
            if (text)
                text->append(QChar(ch));
            ++offset;
        }
    }

    // Elements outside the w: prefix are skipped at this level, and w: elements other than runs,
    // containers and content controls add nothing. A content control without content gives a null
    // node, over which the loop does not run.
    void walk(pugi::xml_node parent)
    {
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const char *name = c.name();
            if (name[0] != 'w' || name[1] != ':')
                continue;
            if (name[2] == 'r' && name[3] == 0)
                run(c);
            else if (isContainer(name))
                walk(c);
            else if (!std::strcmp(name, "w:sdt"))
                walk(c.child("w:sdtContent"));
        }
    }
};

// Collects in document order, in one of two ways: with tablesOnly the outermost tables, which are
// not entered, otherwise the paragraphs, including those inside cells and nested tables. Content
// controls and custom XML are looked through in both.
void blocks(pugi::xml_node parent, std::vector<pugi::xml_node> &out, bool tablesOnly)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const char *name = c.name();
        if (!std::strcmp(name, "w:p")) {
            if (!tablesOnly)
                out.push_back(c);
        } else if (!std::strcmp(name, "w:tbl")) {
            if (tablesOnly) {
                out.push_back(c);
                continue;
            }
            // This point is reached only when paragraphs are wanted, so the cells are searched for
            // them row by row, and a nested table comes back here through the recursion.
            for (pugi::xml_node row : tableRows(c)) {
                for (pugi::xml_node cell : rowCells(row))
                    blocks(cell, out, false);
            }
        } else if (!std::strcmp(name, "w:sdt")) {
            blocks(c.child("w:sdtContent"), out, tablesOnly);
        } else if (!std::strcmp(name, "w:customXml")) {
            blocks(c, out, tablesOnly);
        }
    }
}

// Children of a table or row of one kind, looking through content controls.
void childrenOf(pugi::xml_node parent, const char *name, std::vector<pugi::xml_node> &out)
{
    // A wrapped row or cell is found in its place among its siblings, so the order in out is that
    // of the table. Once a match is found it is not entered, which keeps the rows of nested tables
    // out.
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (named(c, name))
            out.push_back(c);
        else if (named(c, "w:sdt"))
            childrenOf(c.child("w:sdtContent"), name, out);
        else if (named(c, "w:customXml"))
            childrenOf(c, name, out);
    }
}

// A character that a document's text can hold.
bool isXmlChar(char16_t c) { return c == u'\t' || c >= 0x20; }

QString escapeChar(QChar c)
{
    // Only ASCII signs get a backslash, so "." becomes "\.". Letters and digits must not get one,
    // because "\d" or "\1" would mean something else in a regular expression.
    if (c.unicode() < 128 && !c.isLetterOrNumber() && c != u' ')
        return u'\\' + QString(c);
    return QString(c);
}

QString codeChar(uint code) { return u"\\x{"_s + QString::number(code, 16) + u'}'; }

// A caret code at s[i] (s[i] == '^'); advances i past it.
QString caretCode(const QString &s, qsizetype &i, bool wildcards)
{
    // A caret at the end stands for itself. The index still has to move, or the loop in
    // searchPattern would not end.
    if (i + 1 >= s.size()) {
        ++i;
        return u"\\^"_s;
    }
    const QChar d = s.at(i + 1);
    // Both characters are consumed here; the numeric codes below may move the index further.
    i += 2;
    switch (d.unicode()) {
    case u'^':
        return u"\\^"_s;
    case u't':
        return u"\\t"_s;
    case u'l':
        return codeChar(11);
    case u'm':
        return u"\\f"_s;
    case u'p':
        return u"\\r"_s;
    case u's':
        return codeChar(0xA0);
    case u'~':
        return codeChar(0x2011);
    case u'-':
        return codeChar(0xAD);
    case u'+':
        return codeChar(0x2014);
    case u'=':
        return codeChar(0x2013);
    default:
        break;
    }
    // In wildcard mode these four codes are not translated, so "^#" ends up as a literal caret and
    // number sign.
    if (!wildcards) {
        if (d == u'?')
            return u"[^\\r]"_s;
        if (d == u'#')
            return u"[0-9]"_s;
        if (d == u'$')
            return u"\\p{L}"_s;
        if (d == u'w')
            return u"[ \\t\\x{a0}]+"_s;
    }
    if (d == u'u' || d.isDigit()) {
        // After ^u the digits begin at i, without the u at the digit already consumed, hence i -
        // 1. "^u8212" gives \x{2014} and "^13" gives \x{d}; at most five digits are read.
        qsizetype j = d == u'u' ? i : i - 1;
        QString digits;
        while (j < s.size() && s.at(j).isDigit() && digits.size() < 5)
            digits += s.at(j++);
        const uint code = digits.toUInt();
        if (!digits.isEmpty() && code > 0 && code < 0xFFFF) {
            // The index moves past the digits only for a usable code. After "^0" it stays behind
            // the 0, and the caret and digit become literal text.
            i = j;
            return codeChar(code);
        }
    }
    // Not a code: the caret and the letter stand for themselves.
    return u"\\^"_s + escapeChar(d);
}

} // namespace

// Pieces are cleared first, so a caller can reuse one vector for many paragraphs.
QString paragraphText(pugi::xml_node p, std::vector<Piece> *pieces)
{
    QString text;
    if (pieces)
        pieces->clear();
    Collector c {pieces, &text};
    c.walk(p);
    return text;
}

// Gives the same Pieces as paragraphText without building the string, for callers that need only
// the places.
void paragraphPieces(pugi::xml_node p, std::vector<Piece> &pieces)
{
    pieces.clear();
    Collector c {&pieces, nullptr};
    c.walk(p);
}

// Foretells what paragraphText reads back after writeRunText has written the text into a run. The
// two have to treat characters alike: "a\r\nb" becomes a, a line break and b here as it does
// there.
QString visibleText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\f' || u == u'\v') {
            out += c;
        } else if (u == u'\r' || u == u'\n') {
            out += QChar(u'\v');
            if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // A valid pair is kept whole; a lone half falls to the next branch and becomes U+FFFD,
            // because XML cannot hold it. Other control characters match no branch and vanish.
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) {
            out += QChar(0xFFFD);
        } else if (isXmlChar(u)) {
            out += c;
        }
    }
    return out;
}

void storyParagraphs(pugi::xml_node body, std::vector<pugi::xml_node> &out)
{
    blocks(body, out, false);
}

std::vector<pugi::xml_node> bodyTables(pugi::xml_node body)
{
    std::vector<pugi::xml_node> out;
    // Nested tables are not listed, since blocks does not enter a table in this mode.
    blocks(body, out, true);
    return out;
}

std::vector<pugi::xml_node> tableRows(pugi::xml_node table)
{
    std::vector<pugi::xml_node> out;
    childrenOf(table, "w:tr", out);
    return out;
}

std::vector<pugi::xml_node> rowCells(pugi::xml_node row)
{
    std::vector<pugi::xml_node> out;
    childrenOf(row, "w:tc", out);
    return out;
}

int tableColumns(pugi::xml_node table)
{
    int grid = 0;
    for (pugi::xml_node c : table.child("w:tblGrid").children("w:gridCol")) {
        (void)c;
        ++grid;
    }
    // The declared grid wins. Without one the widest row decides, by its number of cells, so a
    // cell spanning two columns counts as one there.
    if (grid > 0)
        return grid;
    int widest = 0;
    for (pugi::xml_node row : tableRows(table))
        widest = std::max(widest, int(rowCells(row).size()));
    return widest;
}

// Translates a search into a regular expression character by character. The pattern is set only on
// success. Parentheses are passed on without checking that they pair up; an unbalanced one is
// refused in Matcher::compile, where the expression turns out invalid.
bool searchPattern(const Search &search, QString *pattern, QString *error)
{
    const QString &s = search.text;
    QString out;
    auto invalid = [&] {
        if (error)
            *error = u"Неверный шаблон поиска: "_s + s;
        return false;
    };
    bool canRepeat = false; // whether "@" or "{}" has something to repeat
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s.at(i);
        if (c == u'^') {
            out += caretCode(s, i, search.wildcards);
            canRepeat = true;
            continue;
        }
        // A surrogate pair is one character to the regular expression, so it is copied whole and a
        // following "{2}" repeats all of it.
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out += s.mid(i, 2);
            i += 2;
            canRepeat = true;
            continue;
        }
        // Without wildcards everything but the caret codes is literal.
        if (!search.wildcards) {
            out += escapeChar(c);
            ++i;
            continue;
        }
        switch (c.unicode()) {
        case u'?':
            out += u"[^\\r]"_s;
            canRepeat = true;
            ++i;
            break;
        case u'*':
            // Takes as little as possible, so "a*b" ends at the nearest b, and does not cross a
            // paragraph end.
            out += u"[^\\r]*?"_s;
            canRepeat = false;
            ++i;
            break;
        case u'@':
            // Refused at the start and after another repetition: "a@" becomes "a+", but "a@@"
            // would give "a++", which a regular expression reads as a different, possessive
            // repetition.
            if (!canRepeat)
                return invalid();
            out += u'+';
            canRepeat = false;
            ++i;
            break;
        case u'{': {
            const qsizetype close = s.indexOf(u'}', i);
            if (close < 0 || !canRepeat)
                return invalid();
            QString inner = s.mid(i + 1, close - i - 1);
            // Both separators are accepted: "{2;3}" and "{2,3}" mean two to three times. The lower
            // count is required, so "{,3}" is refused.
            inner.replace(u';', u',');
            static const QRegularExpression counts(u"^\\d+(,\\d*)?$"_s);
            if (!counts.match(inner).hasMatch())
                return invalid();
            out += u'{' + inner + u'}';
            canRepeat = false;
            i = close + 1;
            break;
        }
        case u'[': {
            qsizetype j = i + 1;
            QString set = u"["_s;
            if (j < s.size() && s.at(j) == u'!') {
                set += u'^';
                ++j;
            }
            bool closed = false;
            bool any = false;
            while (j < s.size()) {
                QChar k = s.at(j);
                // A closing bracket that comes first is a member of the set, so "[]a]" holds "]"
                // and "a".
                if (k == u']' && any) {
                    closed = true;
                    break;
                }
                if (k == u'\\' && j + 1 < s.size())
                    k = s.at(++j);
                // A hyphen between two members forms a range, as in "[a-z]". At either end, as in
                // "[-a]" or "[a-]", it is escaped and stands for itself.
                if (k == u'-' && any && j + 1 < s.size() && s.at(j + 1) != u']')
                    set += u'-';
                else
                    set += escapeChar(k);
                any = true;
                ++j;
            }
            if (!closed)
                return invalid();
            // A literal caret was escaped when it was added, so "[^" at the start comes only from
            // "!". "[!0-9]" becomes "[^0-9\r]".
            if (set.startsWith(u"[^"_s))
                set += u"\\r"_s; // a negated set never takes the end of a paragraph
            out += set + u']';
            canRepeat = true;
            i = j + 1;
            break;
        }
        case u'<':
            // A word boundary with a word character after it, which is the start of a word; ">"
            // looks behind instead and finds the end. Both match a position, so there is nothing
            // to repeat.
            out += u"\\b(?=\\w)"_s;
            canRepeat = false;
            ++i;
            break;
        case u'>':
            out += u"\\b(?<=\\w)"_s;
            canRepeat = false;
            ++i;
            break;
        case u'(':
            out += u'(';
            canRepeat = false;
            ++i;
            break;
        case u')':
            out += u')';
            // The closed group counts as one item, so "(ab)@" repeats "ab".
            canRepeat = true;
            ++i;
            break;
        case u'\\':
            // A backslash needs a character to make literal, so one at the very end is an error.
            if (i + 1 >= s.size())
                return invalid();
            out += escapeChar(s.at(i + 1));
            canRepeat = true;
            i += 2;
            break;
        default:
            out += escapeChar(c);
            canRepeat = true;
            ++i;
            break;
        }
    }
    *pattern = out;
    return true;
}

// Gives exactly one unit for each unit of the input, so offsets found in folded text are valid in
// the original. This is why folding goes unit by unit and leaves surrogates alone. ASCII and the
// main Cyrillic letters are done by arithmetic, 32 apart in both, without a table lookup; Ё is
// outside that range and takes the last branch.
QString foldText(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar *o = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            o[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        else if (c >= 0x410 && c <= 0x42F)
            o[i] = QChar(char16_t(c + 32)); // А..Я
        else if (c >= 0x430 && c <= 0x44F)
            o[i] = QChar(c);
        else if (QChar(c).isSurrogate())
            o[i] = QChar(c);
        else
            o[i] = QChar(c).toCaseFolded();
    }
    return out;
}

bool Matcher::compile(const Search &search, QString *error)
{
    // Wildcard searches mind case and ignore the whole-word option, whatever the caller asked for.
    m_wholeWord = search.wholeWord && !search.wildcards;
    m_case = search.matchCase || search.wildcards ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A caret code needs the regular expression even without wildcards; the rest uses the plain
    // string matcher.
    m_regex = search.wildcards || search.text.contains(u'^');
    if (!m_regex) {
        // For a plain search that ignores case, find expects text that has been through foldText;
        // with unfolded text, capitals would not match.
        m_plain = m_case == Qt::CaseInsensitive ? foldText(search.text) : search.text;
        // The texts searched are folded too: the match itself minds case.
        m_matcher = QStringMatcher(m_plain, Qt::CaseSensitive);
        return true;
    }
    QString pattern;
    if (!searchPattern(search, &pattern, error))
        return false;
    // Lets \w and \b recognise letters beyond ASCII, which the word start and end signs need for
    // Cyrillic words.
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (m_case == Qt::CaseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    m_re = QRegularExpression(pattern, options);
    // Catches what searchPattern lets through, such as an unclosed parenthesis or a range in the
    // wrong order.
    if (!m_re.isValid()) {
        if (error)
            *error = u"Неверный шаблон поиска: "_s + search.text;
        return false;
    }
    m_re.optimize();
    return true;
}

// Fills spans with start and end offsets, the end exclusive, ascending and without overlap, which
// is the form replaceSpans needs. A limit of 0 finds nothing and a negative one means no limit.
void Matcher::find(
    QStringView text, std::vector<std::pair<int, int>> &spans, int limit, qsizetype start) const
{
    spans.clear();
    if (limit == 0 || text.isEmpty())
        return;
    auto wordChar = [&](qsizetype at) {
        // Positions outside the text are no word characters, so a word at either edge counts as
        // whole.
        return at >= 0 && at < text.size()
            && (text.at(at).isLetterOrNumber() || text.at(at) == u'_');
    };
    if (!m_regex) {
        // An empty needle would match without moving forward, and the loop below would not end.
        if (m_plain.isEmpty())
            return;
        qsizetype from = start;
        while (true) {
            const qsizetype at = m_matcher.indexIn(text, from);
            if (at < 0)
                break;
            const qsizetype end = at + m_plain.size();
            if (m_wholeWord && (wordChar(at - 1) || wordChar(end))) {
                // The next try starts one unit later, because a whole word may overlap the refused
                // hit. For "cat" in "concat cat" the hit at 3 is refused and the one at 7 taken.
                from = at + 1;
                continue;
            }
            spans.emplace_back(int(at), int(end));
            if (limit > 0 && int(spans.size()) >= limit)
                return;
            from = end;
        }
        return;
    }
    QRegularExpressionMatchIterator it = m_re.globalMatch(text, start);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // A count such as "{0}" can match nothing, and an empty span has no character for
        // replaceSpans to locate.
        if (m.capturedLength() == 0)
            continue;
        // A match never runs over the end of a paragraph.
        spans.emplace_back(int(m.capturedStart()), int(m.capturedEnd()));
        if (limit > 0 && int(spans.size()) >= limit)
            return;
    }
}

// Writes text into a run as the elements it needs, in front of before or, when that is null, at
// the end of the run. "a\tb" becomes a w:t, a w:tab and another w:t.
void writeRunText(pugi::xml_node run, pugi::xml_node before, const QString &text)
{
    auto add = [&](const char *name) {
        return before ? run.insert_child_before(name, before) : run.append_child(name);
    };
    QString chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        pugi::xml_node t = add("w:t");
        // Without this attribute, spaces at the ends of the text may be dropped by a program
        // reading the document.
        t.append_attribute("xml:space") = "preserve";
        t.text().set(u8(chunk).c_str());
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == u'\t') {
            flush();
            add("w:tab");
        } else if (u == u'\r' || u == u'\n' || u == u'\v') {
            // The collected characters are written before the break, or they would end up behind
            // it.
            flush();
            add("w:br");
            // A carriage return with a line feed is one break, not two.
            if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (u == u'\f') {
            flush();
            add("w:br").append_attribute("w:type") = "page";
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            chunk += c;
            chunk += text.at(++i);
        } else if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) {
            chunk += QChar(0xFFFD);
        } else if (isXmlChar(u)) {
            chunk += c;
        }
    }
    flush();
}

namespace {

// The part of a replacement that a <w:t> can hold as it is: up to its first
// character that needs an element of its own or cannot be held.
qsizetype plainPrefix(const QString &text)
{
    // For "ab\tc" this is 2. Any surrogate stops it as well, valid pairs included; writeRunText,
    // which handles the rest, knows how to pair them.
    qsizetype cut = 0;
    while (cut < text.size() && text.at(cut).unicode() >= 0x20 && !text.at(cut).isSurrogate()
        && text.at(cut).unicode() < 0xFFFE)
        ++cut;
    return cut;
}

void setText(pugi::xml_node t, const QString &text)
{
    if (!t.attribute("xml:space"))
        t.append_attribute("xml:space") = "preserve";
    t.text().set(u8(text).c_str());
}

// Gives -1 for an empty list or an offset before the first Piece, and the last Piece for an offset
// beyond the end. With starts 0, 5 and 6, offset 5 gives index 1.
int pieceAt(const std::vector<Piece> &pieces, int offset)
{
    // The piece that holds the character at offset.
    auto it = std::upper_bound(pieces.begin(), pieces.end(), offset,
        [](int off, const Piece &p) { return off < p.start; });
    return int(it - pieces.begin()) - 1;
}

} // namespace

// Puts the replacement in the run where a span begins, so it takes that run's formatting, and cuts
// the rest of the span out of the later Pieces. The text must be the one the Pieces were collected
// from, and the spans ascending and without overlap. Neither the offsets nor the nodes in pieces
// are brought up to date, so they are stale afterwards.
void replaceSpans(QStringView text, std::vector<Piece> &pieces,
    const std::vector<std::pair<int, int>> &spans, const QString &replacement)
{
    // The current content of each w:t, kept up to date because several spans may fall into one
    // Piece.
    std::vector<QString> texts(pieces.size());
    std::vector<bool> dead(pieces.size(), false);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (pieces[k].isText)
            texts[k] = text.mid(pieces[k].start, pieces[k].length).toString();
    }
    std::vector<pugi::xml_node> touched;
    // Going backwards keeps the original offsets valid for the spans still to come. With "XY" for
    // the spans 1-2 and 3-4 of "abcd", the first step gives "abcXY" and the second "aXYcXY".
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        const int s = span->first;
        const int e = span->second;
        const int i = pieceAt(pieces, s);
        const int j = pieceAt(pieces, e - 1);
        if (i < 0 || j < i)
            continue;
        Piece &first = pieces[std::size_t(i)];
        touched.push_back(first.run);
        if (first.isText) {
            const QString cur = texts[std::size_t(i)];
            const QString head = cur.left(s - first.start);
            // When the span ends in a later Piece there is no tail here; that Piece keeps its own
            // remainder in the loop below.
            const QString tail = i == j ? cur.mid(e - first.start) : QString();
            const qsizetype cut = plainPrefix(replacement);
            if (cut == replacement.size()) {
                const QString next = head + replacement + tail;
                if (next.isEmpty()) {
                    first.run.remove_child(first.node);
                    dead[std::size_t(i)] = true;
                } else {
                    setText(first.node, next);
                    texts[std::size_t(i)] = next;
                }
            } else {
                // Tabs and breaks of the replacement become elements of the
                // same run; the text after the span follows them.
                const QString kept = head + replacement.left(cut);
                setText(first.node, kept);
                // The tail is left out on purpose: it moves to a w:t of its own, and the spans
                // still to come lie before s, inside head.
                texts[std::size_t(i)] = kept;
                // Taken before anything is written, so the new elements and the tail land between
                // this node and its old neighbour.
                pugi::xml_node after = first.node.next_sibling();
                writeRunText(first.run, after, replacement.mid(cut));
                if (!tail.isEmpty()) {
                    pugi::xml_node t = after ? first.run.insert_child_before("w:t", after)
                                             : first.run.append_child("w:t");
                    setText(t, tail);
                }
            }
        } else {
            // A tab, break or object has no text to split: the replacement goes in front of it and
            // the element is removed.
            writeRunText(first.run, first.node, replacement);
            first.run.remove_child(first.node);
            dead[std::size_t(i)] = true;
        }
        for (int k = i + 1; k <= j; ++k) {
            Piece &p = pieces[std::size_t(k)];
            if (dead[std::size_t(k)])
                continue;
            touched.push_back(p.run);
            // For Pieces "Hel" and "lo all" and the span 0-5, e - p.start is 2, so the second
            // keeps " all" with its own formatting.
            if (k == j && p.isText && e - p.start < p.length) {
                // The run keeps the text after the span.
                const QString rest = texts[std::size_t(k)].mid(e - p.start);
                setText(p.node, rest);
                texts[std::size_t(k)] = rest;
                continue;
            }
            p.run.remove_child(p.node);
            dead[std::size_t(k)] = true;
        }
    }
    // A run touched by several spans is looked at once.
    std::sort(touched.begin(), touched.end());
    // Removing a run destroys its node, so a second handle to it in the list must not be looked at
    // afterwards.
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (pugi::xml_node run : touched) {
        // A run goes only when nothing but properties is left in it; one that still holds a field
        // mark or a drawing stays.
        if (run.parent() && isBareRun(run))
            run.parent().remove_child(run);
    }
}

bool isBareRun(pugi::xml_node run)
{
    for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && !named(c, "w:rPr"))
            return false;
    }
    return true;
}

// Bookmarks, spelling marks and runs without content do not count as content. A run with an empty
// w:t does, since isBareRun looks at the elements and not at their text.
bool isEmptyParagraph(pugi::xml_node paragraph)
{
    for (pugi::xml_node c = paragraph.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || named(c, "w:pPr") || named(c, "w:proofErr")
            || named(c, "w:bookmarkStart") || named(c, "w:bookmarkEnd"))
            continue;
        if (named(c, "w:r") && isBareRun(c))
            continue;
        return false;
    }
    return true;
}

pugi::xml_node newParagraphAfter(pugi::xml_node paragraph)
{
    pugi::xml_node p = paragraph.parent().insert_child_after("w:p", paragraph);
    if (pugi::xml_node ppr = paragraph.child("w:pPr")) {
        pugi::xml_node copy = p.append_copy(ppr);
        // A copied w:sectPr would end a section a second time, and a copied w:pageBreakBefore
        // would push the new paragraph to another page. The other properties are carried over.
        copy.remove_child("w:sectPr");
        copy.remove_child("w:pageBreakBefore");
    }
    return p;
}

namespace {

// The run properties that new text at the end of a paragraph takes: those
// of the last run with text, else those of the paragraph mark.
pugi::xml_node lastTextProperties(pugi::xml_node paragraph)
{
    std::vector<Piece> pieces;
    paragraphText(paragraph, &pieces);
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        // The last run with text decides even when it has no properties; the result is then null
        // and the new text is unformatted.
        if (it->isText)
            return it->run.child("w:rPr");
    }
    return paragraph.child("w:pPr").child("w:rPr");
}

pugi::xml_node appendRun(pugi::xml_node paragraph, pugi::xml_node props)
{
    pugi::xml_node run = paragraph.append_child("w:r");
    if (props) {
        // The properties go in while the run is still empty, because they must come before its
        // content.
        pugi::xml_node rpr = run.append_copy(props);
        rpr.set_name("w:rPr");
        // Marks that belong to the paragraph mark only.
        for (const char *mark : {"w:ins", "w:del", "w:moveFrom", "w:moveTo", "w:rPrChange"})
            rpr.remove_child(mark);
    }
    return run;
}

} // namespace

// The first line joins the last paragraph directly inside the container, and each further line
// gets a paragraph of its own. A container without a paragraph gets one, even when the text is
// empty.
void appendText(pugi::xml_node container, const QString &text)
{
    pugi::xml_node last;
    if (named(container, "w:p")) {
        last = container;
    } else {
        for (pugi::xml_node c = container.last_child(); c; c = c.previous_sibling()) {
            if (named(c, "w:p")) {
                last = c;
                break;
            }
        }
        if (!last)
            last = container.append_child("w:p");
    }
    // Read once, before anything is added, so the lines all take the formatting the paragraph had
    // at the start.
    const pugi::xml_node props = lastTextProperties(last);
    pugi::xml_document scratch;
    pugi::xml_node saved = props ? scratch.append_copy(props) : pugi::xml_node();
    QString line;
    bool firstLine = true;
    auto flushLine = [&] {
        if (!firstLine)
            last = newParagraphAfter(last);
        // An empty line leaves its paragraph without a run.
        if (!line.isEmpty())
            writeRunText(appendRun(last, saved), {}, line);
        line.clear();
        firstLine = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            flushLine();
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            continue;
        }
        line += c;
    }
    // Writes what follows the last line end. After "a\n" that is an empty line, so an empty
    // paragraph closes the text.
    flushLine();
}

// Paragraphs and table rows end with a carriage return, and the cells of a row are separated by
// tabs. Wrapped content is read as if its wrapper were not there.
QString blocksText(pugi::xml_node parent)
{
    QString out;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (named(c, "w:p")) {
            out += paragraphText(c) + u'\r';
        } else if (named(c, "w:tbl")) {
            for (pugi::xml_node row : tableRows(c)) {
                const std::vector<pugi::xml_node> cells = rowCells(row);
                for (std::size_t k = 0; k < cells.size(); ++k) {
                    QString cell = blocksText(cells[k]);
                    // The last paragraph end of a cell is dropped and those inside it become line
                    // feeds, so that a carriage return still means the end of the row. Cells "a"
                    // and "b", "c" on two paragraphs give "a\tb\nc\r".
                    if (cell.endsWith(u'\r'))
                        cell.chop(1);
                    cell.replace(u'\r', u'\n');
                    if (k > 0)
                        out += u'\t';
                    out += cell;
                }
                out += u'\r';
            }
        } else if (named(c, "w:sdt")) {
            out += blocksText(c.child("w:sdtContent"));
        } else if (named(c, "w:customXml")) {
            out += blocksText(c);
        }
    }
    return out;
}

} // namespace office::docx
