/*
 * Turns the text of an expression or of a SELECT, UPDATE or DELETE into a tree of nodes. The Lexer
 * cuts the text into tokens on demand, and the Parser holds one current token and descends through
 * one method per level of precedence, from expression() down to primary(). Errors travel as
 * ParseFailure exceptions to the entry points, which fill the caller's Diagnostic or call
 * core::fail. parseTree also folds constant parts, while parseStatementTree returns the tree as
 * parsed. Lexer and Parser refer to the source text without copying it, so it must outlive them.
 */
#include "engine/expr/node.h"
#include "engine/expr/ops.h"

#include "core/error.h"
#include "core/literal.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

using namespace Qt::StringLiterals;

namespace engine::expr {

QString exprError(const QString &what) { return u"Ошибка в выражении: "_s + what; }

// Positions count from 1; 0 or less means that no place is known, and the message then leaves it
// out.
QString exprErrorAt(const QString &what, int position)
{
    if (position <= 0)
        return exprError(what);
    return exprError(what + u" (позиция "_s + QString::number(position) + u')');
}

QString typeName(Type t)
{
    switch (t) {
    case Type::Unknown:
        return u"неизвестный"_s;
    case Type::Null:
        return u"NULL"_s;
    case Type::Logical:
        return u"логический"_s;
    case Type::Number:
        return u"числовой"_s;
    case Type::Currency:
        return u"денежный"_s;
    case Type::Text:
        return u"текстовый"_s;
    case Type::Date:
        return u"дата"_s;
    case Type::DateTime:
        return u"дата-время"_s;
    case Type::Blob:
        return u"двоичный"_s;
    }
    return QString();
}

namespace {

// End is the default kind, so a fresh token means the end of the text. Keywords have no kind of
// their own: they arrive as Ident, and the parser recognises them where the grammar expects them.
enum class Tok : quint8 { End, Number, String, Date, Ident, Sym, DotWord };

// The kind decides which fields count: strings and dates fill value alone, numbers fill both text
// and value, the others fill text.
struct Token {
    Tok kind = Tok::End;
    QString text; // identifier as written, symbol, dot word in upper case
    Value value; // literals
    int pos = 0; // 1-based
};

// Thrown by the lexer and the parser and caught in parseTree and parseStatementTree; it does not
// leave those two.
struct ParseFailure {
    QString message;
    // 1-based, or 0 when the failure has no place, as for an empty text.
    int position;
};

// Letters of any script count, so Cyrillic names work.
bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }

bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Reads the text inside {...}: "", "dd.mm.yyyy", "dd.mm.yyyy hh:mm[:ss]",
// "^yyyy-mm-dd[ hh:mm[:ss]]"; separators . / -.
std::optional<Value> readDateLiteral(QString body)
{
    body = body.trimmed();
    if (body.isEmpty() || body == u"/ /"_s || body == u".."_s) // {}, {/ /} and {..} are empty
        return Value::emptyDate();
    // Set by a leading "^", which fixes the order year, month, day.
    bool strict = false;
    if (body.startsWith(u'^')) {
        strict = true;
        body = body.mid(1).trimmed();
    }
    QString datePart = body;
    QString timePart;
    const qsizetype blank = body.indexOf(u' ');
    if (blank > 0) {
        datePart = body.left(blank);
        timePart = body.mid(blank + 1).trimmed();
    }
    QString norm = datePart;
    // The separators become one, so the same split serves them all and a mix such as 1/2-2020 is
    // accepted too.
    norm.replace(u'/', u'.').replace(u'-', u'.');
    const QStringList parts = norm.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    bool ok1 = false, ok2 = false, ok3 = false;
    int a = parts[0].toInt(&ok1), b = parts[1].toInt(&ok2), c = parts[2].toInt(&ok3);
    if (!ok1 || !ok2 || !ok3)
        return std::nullopt;
    QDate d;
    // Four characters in the first part mean a year even without "^": 2024.03.05 is 5 March 2024.
    // Otherwise the day comes first, so 05.03.2024 is the same date.
    if (strict || parts[0].size() == 4)
        d = QDate(a, b, c);
    else {
        // A year written with one or two digits is placed in a century by core; it goes by the
        // digits written, so "0024" is left as the year 24.
        if (parts[2].size() <= 2)
            c = core::yearInCentury(c);
        d = QDate(c, b, a);
    }
    // Refuses days that the month does not have, such as 31.02.
    if (!d.isValid())
        return std::nullopt;
    // Whether a time was written decides the type: without one the result is a date, with one a
    // date-time, even for 00:00.
    if (timePart.isEmpty())
        return Value(d);
    // Tried with seconds first; "9:05" fails here and is read by the shorter format.
    QTime t = QTime::fromString(timePart, u"h:m:s"_s);
    if (!t.isValid())
        t = QTime::fromString(timePart, u"h:m"_s);
    if (!t.isValid())
        return std::nullopt;
    return Value(QDateTime(d, t));
}

// Its whole state is a reference and an index, so a copy is a cheap way to look ahead: the parser
// reads tokens from the copy and its own lexer stays where it was.
class Lexer
{
public:
    explicit Lexer(const QString &text)
        : m_s(text)
    {
    }

    // Reads one token from m_i on. The order of the tests matters, since "." may begin a number, a
    // dot word or a plain symbol. At the end of the text it returns End, and does so again on
    // further calls.
    Token next()
    {
        skipBlanks();
        Token t;
        t.pos = int(m_i) + 1;
        if (m_i >= m_s.size())
            return t;
        const QChar c = m_s.at(m_i);
        // A string runs to the first closing mark and knows no escapes; a text that holds one kind
        // of quote has to be written in another. "[" opens a string wherever a token may begin.
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? u']' : c;
            const qsizetype end = m_s.indexOf(close, m_i + 1);
            if (end < 0)
                throw ParseFailure {u"не закрыта кавычка "_s + c, t.pos};
            t.kind = Tok::String;
            t.value = m_s.mid(m_i + 1, end - m_i - 1);
            m_i = end + 1;
            return t;
        }
        if (c == u'{') {
            const qsizetype end = m_s.indexOf(u'}', m_i + 1);
            if (end < 0)
                throw ParseFailure {u"не закрыта скобка {"_s, t.pos};
            const QString body = m_s.mid(m_i + 1, end - m_i - 1);
            auto v = readDateLiteral(body);
            // The failure points at the opening brace, not at the wrong part of the date.
            if (!v)
                throw ParseFailure {u"неверная дата {"_s + body + u'}', t.pos};
            t.kind = Tok::Date;
            t.value = *v;
            m_i = end + 1;
            return t;
        }
        // No sign and no exponent belong to a number: "-" is read as a unary operator, and "1e5"
        // falls into the number 1 and the name e5.
        if (c.isDigit() || (c == u'.' && m_i + 1 < m_s.size() && m_s.at(m_i + 1).isDigit())) {
            const qsizetype start = m_i;
            while (m_i < m_s.size() && m_s.at(m_i).isDigit())
                ++m_i;
            // The dot is taken as a decimal point when a digit follows. In "5.AND.x" it starts a
            // dot word and is left for the next token.
            if (m_i < m_s.size() && m_s.at(m_i) == u'.' && m_i + 1 < m_s.size()
                && m_s.at(m_i + 1).isDigit()) {
                ++m_i;
                while (m_i < m_s.size() && m_s.at(m_i).isDigit())
                    ++m_i;
            } else if (m_i < m_s.size() && m_s.at(m_i) == u'.' && !dotWordAt(m_i)) {
                ++m_i; // "12." is 12
            }
            t.kind = Tok::Number;
            t.text = m_s.mid(start, m_i - start);
            t.value = t.text.toDouble();
            return t;
        }
        if (c == u'.') {
            // When no dot word starts here, the dot falls through to the symbols below, as in
            // alias.name.
            if (qsizetype len = dotWordAt(m_i)) {
                t.kind = Tok::DotWord;
                // len counts both dots, so the word itself is two shorter; ".and." gives "AND".
                t.text = m_s.mid(m_i + 1, len - 2).toUpper();
                m_i += len;
                return t;
            }
        }
        if (isIdentStart(c)) {
            const qsizetype start = m_i;
            while (m_i < m_s.size() && isIdentChar(m_s.at(m_i)))
                ++m_i;
            t.kind = Tok::Ident;
            t.text = m_s.mid(start, m_i - start);
            return t;
        }
        static const QString two[] = {
            u"=="_s, u"<="_s, u">="_s, u"<>"_s, u"!="_s, u"**"_s, u"->"_s};
        // Pairs are tried before single characters, or "<=" would come out as "<" and "=".
        for (const QString &s : two) {
            if (QStringView(m_s).mid(m_i, 2) == s) {
                t.kind = Tok::Sym;
                t.text = s;
                m_i += 2;
                return t;
            }
        }
        if (QStringView(u"=<>#!+-*/^%$(),;."_s).contains(c)) {
            t.kind = Tok::Sym;
            t.text = c;
            ++m_i;
            return t;
        }
        throw ParseFailure {u"непонятный знак «"_s + c + u'»', t.pos};
    }

private:
    void skipBlanks()
    {
        while (m_i < m_s.size() && m_s.at(m_i).isSpace())
            ++m_i;
    }

    // Length of ".T.", ".AND." etc. at i, or 0.
    qsizetype dotWordAt(qsizetype i) const
    {
        static const QString words[] = {
            u"T"_s, u"F"_s, u"Y"_s, u"N"_s, u"NULL"_s, u"AND"_s, u"OR"_s, u"NOT"_s};
        for (const QString &w : words) {
            const qsizetype end = i + 1 + w.size();
            // The closing dot is required and must lie inside the text, so ".AND" at the end is no
            // dot word.
            if (end < m_s.size() && m_s.at(end) == u'.'
                && QStringView(m_s).mid(i + 1, w.size()).compare(w, Qt::CaseInsensitive) == 0)
                return w.size() + 2;
        }
        return 0;
    }

    // Shared by copies of the lexer as well; the text must outlive them all.
    const QString &m_s;
    qsizetype m_i = 0;
};

// Matches a bare word in any case. Quoted text and dot words have other kinds and do not match.
bool isWord(const Token &t, QStringView w)
{
    return t.kind == Tok::Ident && t.text.compare(w, Qt::CaseInsensitive) == 0;
}

bool isSym(const Token &t, QStringView s) { return t.kind == Tok::Sym && t.text == s; }

// Recursive descent with one token in hand. A parsing method starts with m_t on the first token of
// its construct and leaves it on the first token after it. Trees are built from the leaves up and
// are immutable once make() has returned them.
class Parser
{
public:
    explicit Parser(const QString &text)
        : m_text(text)
        , m_lex(text)
    {
        // Reads the first token, so the constructor itself can throw ParseFailure and must run
        // inside the try block of the entry point.
        advance();
    }

    // How many slots were given out; the slots lie between 0 and this number less one.
    int nameCount() const { return m_names; }

    // Text left over after a full expression is an error, so "a b" is refused instead of being
    // read as "a".
    NodePtr wholeExpression()
    {
        NodePtr n = expression();
        expectEnd();
        return n;
    }

    std::shared_ptr<const StatementAst> wholeStatement()
    {
        auto st = std::make_shared<StatementAst>();
        if (isWord(m_t, u"SELECT"_s)) {
            st->kind = Statement::Kind::Select;
            st->select = select(true);
        } else if (isWord(m_t, u"UPDATE"_s)) {
            advance();
            st->kind = Statement::Kind::Update;
            st->tablePosition = m_t.pos;
            st->table = identifier(u"имя таблицы"_s);
            expectWord(u"SET"_s);
            do {
                Assignment a;
                a.position = m_t.pos;
                a.field = identifier(u"имя поля"_s);
                // A qualifier before the field is read and dropped: the second name replaces the
                // first, and the position moves along with it.
                if (isSym(m_t, u"."_s) || isSym(m_t, u"->"_s)) { // table.field
                    advance();
                    a.position = m_t.pos;
                    a.field = identifier(u"имя поля"_s);
                }
                // The sign must be taken here, before expression() starts; later ones belong to
                // the value, so a = b = c assigns the result of comparing b with c.
                if (!isSym(m_t, u"="_s) && !isSym(m_t, u"=="_s))
                    fail(u"ожидался знак «=»"_s);
                advance();
                a.value = expression();
                st->sets.push_back(std::move(a));
            } while (acceptSym(u","_s));
            // Without WHERE the condition stays null.
            if (acceptWord(u"WHERE"_s))
                st->where = expression();
        } else if (isWord(m_t, u"DELETE"_s)) {
            advance();
            st->kind = Statement::Kind::Delete;
            // FROM may be left out; the result is not needed.
            acceptWord(u"FROM"_s);
            st->tablePosition = m_t.pos;
            st->table = identifier(u"имя таблицы"_s);
            if (acceptWord(u"WHERE"_s))
                st->where = expression();
        } else {
            throw ParseFailure {u"ожидалась команда SELECT, UPDATE или DELETE"_s, m_t.pos};
        }
        expectEnd();
        return st;
    }

private:
    // Reports at the current token, so it has to be called before advancing past the culprit.
    // Being noreturn, it can end a case in primary() without a break.
    [[noreturn]] void fail(const QString &what) { throw ParseFailure {what, m_t.pos}; }

    void advance() { m_t = m_lex.next(); }

    // The accept methods consume the token when it matches and otherwise leave everything as it
    // was; the expect methods throw instead.
    bool acceptSym(QStringView s)
    {
        if (!isSym(m_t, s))
            return false;
        advance();
        return true;
    }

    bool acceptWord(QStringView w)
    {
        if (!isWord(m_t, w))
            return false;
        advance();
        return true;
    }

    void expectWord(QStringView w)
    {
        if (!acceptWord(w))
            fail(u"ожидалось слово "_s + w.toString());
    }

    void expectSym(QStringView s)
    {
        if (!acceptSym(s))
            fail(m_t.kind == Tok::End
                    ? u"неожиданный конец текста: ожидался знак «"_s + s.toString() + u'»'
                    : u"ожидался знак «"_s + s.toString() + u'»');
    }

    void expectEnd()
    {
        // Has a message of its own because a semicolon suggests a second command; a single one at
        // the very end is refused too.
        if (isSym(m_t, u";"_s))
            throw ParseFailure {u"допускается только одна команда (знак «;»)"_s, m_t.pos};
        // Quotes up to 20 characters from the current token on; the position is 1-based, hence the
        // minus one.
        if (m_t.kind != Tok::End)
            fail(u"лишний текст «"_s + m_text.mid(m_t.pos - 1, 20) + u'»');
    }

    // Takes any bare word, keywords included. It advances, so a caller that needs the position
    // must save it first.
    QString identifier(const QString &what)
    {
        if (m_t.kind != Tok::Ident)
            fail(m_t.kind == Tok::End ? u"неожиданный конец текста: ожидалось "_s + what
                                      : u"ожидалось "_s + what);
        QString s = m_t.text;
        advance();
        return s;
    }

    // Both spellings, OR and .OR., mean the same operator; AND and NOT are treated alike, and NOT
    // has "!" as a third form.
    bool isOrWord() const
    {
        return isWord(m_t, u"OR"_s) || (m_t.kind == Tok::DotWord && m_t.text == u"OR"_s);
    }
    bool isAndWord() const
    {
        return isWord(m_t, u"AND"_s) || (m_t.kind == Tok::DotWord && m_t.text == u"AND"_s);
    }
    bool isNotWord() const
    {
        return isWord(m_t, u"NOT"_s) || (m_t.kind == Tok::DotWord && m_t.text == u"NOT"_s)
            || isSym(m_t, u"!"_s);
    }

    // Trees deeper than this are refused, so that no recursion over them can
    // run out of stack.
    static constexpr int maxDepth = 1000;

    // Nodes are finished here, after their children, so the height is one more than that of the
    // tallest child: in 1+2+3 the literals have 1, 1+2 has 2 and the whole has 3. A long chain of
    // "+" is built by a loop and escapes the nesting count, so this check is what stops it.
    NodePtr make(Node n)
    {
        for (const NodePtr &a : n.args)
            n.depth = std::max(n.depth, a->depth + 1);
        if (n.depth > maxDepth)
            throw ParseFailure {u"выражение слишком сложное"_s, n.position};
        return std::make_shared<const Node>(std::move(n));
    }

    // Guards the parser's own recursion (parentheses, NOT, unary signs,
    // exponents) before each step down. A level of parentheses costs about
    // ten frames of the descent, so the limit leaves the stack room even in
    // a sanitizer build.
    static constexpr int maxNesting = 200;
    // Counts one level for as long as the object lives. It must be created before the recursive
    // call, since a check made afterwards would come too late for the stack.
    struct Nest {
        explicit Nest(Parser &p)
            : m_p(p)
        {
            // When this throws, the destructor does not run and the count stays one too high; that
            // does no harm, because the whole parse is given up.
            if (++m_p.m_nesting > maxNesting)
                throw ParseFailure {u"выражение слишком сложное"_s, m_p.m_t.pos};
        }
        ~Nest() { --m_p.m_nesting; }
        Parser &m_p;
    };

    // pos is the place of the operator, not of the left operand, so that messages point at the
    // operation.
    NodePtr binary(Op op, NodePtr a, NodePtr b, int pos)
    {
        Node n;
        n.kind = NodeKind::Binary;
        n.op = op;
        n.position = pos;
        n.args = {std::move(a), std::move(b)};
        return make(std::move(n));
    }

    // The way in for a complete expression, also inside parentheses, argument lists and clauses;
    // each such level counts towards the nesting limit.
    NodePtr expression()
    {
        Nest nest(*this);
        return orExpr();
    }

    // The loosest level. The loop makes chains lean to the left, and since operands come from
    // andExpr(), a OR b AND c becomes a OR (b AND c).
    NodePtr orExpr()
    {
        NodePtr a = andExpr();
        while (isOrWord()) {
            const int pos = m_t.pos;
            advance();
            a = binary(Op::Or, a, andExpr(), pos);
        }
        return a;
    }

    NodePtr andExpr()
    {
        // Operands come from notExpr(), so NOT a AND b is (NOT a) AND b.
        NodePtr a = notExpr();
        while (isAndWord()) {
            const int pos = m_t.pos;
            advance();
            a = binary(Op::And, a, notExpr(), pos);
        }
        return a;
    }

    // NOT binds looser than comparison: NOT a = b is NOT (a = b). It calls itself, so a row of
    // NOTs works and each one counts as a level.
    NodePtr notExpr()
    {
        if (isNotWord()) {
            Nest nest(*this);
            Node n;
            n.kind = NodeKind::Unary;
            n.op = Op::Not;
            n.position = m_t.pos;
            advance();
            n.args = {notExpr()};
            return make(std::move(n));
        }
        return relExpr();
    }

    // Comparisons, $, IN, LIKE, BETWEEN and IS NULL share one level and group from the left, so a
    // = b = c compares the result of a = b with c.
    NodePtr relExpr()
    {
        NodePtr a = addExpr();
        for (;;) {
            const int pos = m_t.pos;
            Op op = Op::None;
            if (m_t.kind == Tok::Sym) {
                const QString &s = m_t.text;
                if (s == u"="_s)
                    op = Op::Eq;
                else if (s == u"=="_s)
                    op = Op::EqExact;
                else if (s == u"#"_s || s == u"<>"_s || s == u"!="_s)
                    op = Op::Ne;
                else if (s == u"<"_s)
                    op = Op::Lt;
                else if (s == u"<="_s)
                    op = Op::Le;
                else if (s == u">"_s)
                    op = Op::Gt;
                else if (s == u">="_s)
                    op = Op::Ge;
                else if (s == u"$"_s)
                    op = Op::Contains;
            }
            if (op != Op::None) {
                advance();
                a = binary(op, a, addExpr(), pos);
                continue;
            }
            bool negated = false;
            if (isWord(m_t, u"NOT"_s)) {
                // x NOT IN / NOT LIKE / NOT BETWEEN
                Lexer peek = m_lex;
                // Looks at the word after NOT on a copy of the lexer, so nothing is consumed until
                // it is known to belong here.
                Token t = peek.next();
                if (isWord(t, u"IN"_s) || isWord(t, u"LIKE"_s) || isWord(t, u"BETWEEN"_s)) {
                    advance();
                    negated = true;
                } else {
                    // NOT is left as the current token, and the caller decides whether it can
                    // stand there.
                    return a;
                }
            }
            if (isWord(m_t, u"IN"_s)) {
                advance();
                a = inTail(a, negated, pos);
            } else if (isWord(m_t, u"LIKE"_s)) {
                advance();
                Node n;
                n.kind = NodeKind::Like;
                n.negated = negated;
                n.position = pos;
                // The pattern may be any sum or concatenation, not just a literal.
                n.args = {a, addExpr()};
                a = make(std::move(n));
            } else if (isWord(m_t, u"BETWEEN"_s)) {
                advance();
                Node n;
                n.kind = NodeKind::Between;
                n.negated = negated;
                n.position = pos;
                NodePtr lo = addExpr(); // AND below belongs to BETWEEN
                if (!isAndWord())
                    fail(u"ожидалось слово AND"_s);
                advance();
                // Bounds are read with addExpr(), which stops at AND; x BETWEEN 1 AND 5 AND y
                // therefore ends at 5, and the second AND joins the whole test with y.
                NodePtr hi = addExpr();
                n.args = {a, lo, hi};
                a = make(std::move(n));
            } else if (!negated && isWord(m_t, u"IS"_s)) {
                advance();
                Node n;
                n.kind = NodeKind::IsNull;
                n.position = pos;
                n.negated = acceptWord(u"NOT"_s);
                if (!acceptWord(u"NULL"_s) && !(m_t.kind == Tok::DotWord && m_t.text == u"NULL"_s))
                    fail(u"ожидалось слово NULL"_s);
                if (m_t.kind == Tok::DotWord)
                    advance();
                n.args = {a};
                a = make(std::move(n));
            } else {
                return a;
            }
        }
    }

    // Reads what follows IN, with the word already consumed. The tested value becomes args[0],
    // before any list entries.
    NodePtr inTail(NodePtr a, bool negated, int pos)
    {
        expectSym(u"("_s);
        Node n;
        n.negated = negated;
        n.position = pos;
        if (isWord(m_t, u"SELECT"_s)) {
            n.kind = NodeKind::InSelect;
            n.args = {a};
            // A sub-select is parsed without ORDER BY and INTO; such a clause stays unread and the
            // closing parenthesis below is then missed.
            n.select = select(false);
        } else {
            n.kind = NodeKind::InList;
            n.args = {a};
            // At least one entry is needed: for "IN ()" expression() fails on the parenthesis.
            do
                n.args.push_back(expression());
            while (acceptSym(u","_s));
        }
        expectSym(u")"_s);
        return make(std::move(n));
    }

    // Groups from the left, so 10 - 4 - 3 is (10 - 4) - 3 = 3.
    NodePtr addExpr()
    {
        NodePtr a = mulExpr();
        for (;;) {
            const int pos = m_t.pos;
            if (isSym(m_t, u"+"_s)) {
                advance();
                a = binary(Op::Add, a, mulExpr(), pos);
            } else if (isSym(m_t, u"-"_s)) {
                advance();
                a = binary(Op::Sub, a, mulExpr(), pos);
            } else {
                return a;
            }
        }
    }

    // Operands come from unaryExpr(), so a sign may follow an operator directly, as in 2 * -3.
    NodePtr mulExpr()
    {
        NodePtr a = unaryExpr();
        for (;;) {
            const int pos = m_t.pos;
            Op op = Op::None;
            if (isSym(m_t, u"*"_s))
                op = Op::Mul;
            else if (isSym(m_t, u"/"_s))
                op = Op::Div;
            else if (isSym(m_t, u"%"_s))
                op = Op::Mod;
            if (op == Op::None)
                return a;
            advance();
            a = binary(op, a, unaryExpr(), pos);
        }
    }

    NodePtr unaryExpr()
    {
        // The sign takes a whole power as its operand: -2 ^ 2 is -(2 ^ 2) = -4.
        if (isSym(m_t, u"-"_s) || isSym(m_t, u"+"_s)) {
            Nest nest(*this);
            Node n;
            n.kind = NodeKind::Unary;
            n.op = isSym(m_t, u"-"_s) ? Op::Neg : Op::Plus;
            n.position = m_t.pos;
            advance();
            n.args = {unaryExpr()};
            return make(std::move(n));
        }
        NodePtr a = primary();
        if (isSym(m_t, u"^"_s) || isSym(m_t, u"**"_s)) {
            // The exponent recurses: counted before it is read.
            Nest nest(*this);
            const int pos = m_t.pos;
            advance();
            // Reading the exponent with unaryExpr() groups powers from the right, so 2 ^ 3 ^ 2 is
            // 2 ^ 9 = 512, and it allows 2 ^ -1.
            return binary(Op::Pow, a, unaryExpr(), pos);
        }
        return a;
    }

    NodePtr literal(Value v, int pos)
    {
        Node n;
        n.kind = NodeKind::Literal;
        n.position = pos;
        n.literal = std::move(v);
        return make(std::move(n));
    }

    NodePtr primary()
    {
        // A copy, because advance() overwrites m_t while the old token is still needed.
        const Token t = m_t;
        switch (t.kind) {
        case Tok::End:
            fail(u"неожиданный конец текста"_s);
        case Tok::Number:
        case Tok::String:
        case Tok::Date:
            advance();
            return literal(t.value, t.pos);
        case Tok::DotWord:
            advance();
            if (t.text == u"T"_s || t.text == u"Y"_s)
                return literal(true, t.pos);
            if (t.text == u"F"_s || t.text == u"N"_s)
                return literal(false, t.pos);
            if (t.text == u"NULL"_s)
                return literal(Value(), t.pos);
            // Reached by .AND., .OR. and .NOT. where an operand should stand.
            throw ParseFailure {u"неуместное слово ."_s + t.text + u'.', t.pos};
        case Tok::Sym:
            // Parentheses shape the tree but leave no node of their own.
            if (t.text == u"("_s) {
                advance();
                NodePtr n = expression();
                expectSym(u")"_s);
                return n;
            }
            if (t.text == u";"_s)
                throw ParseFailure {u"допускается только одна команда (знак «;»)"_s, t.pos};
            fail(u"неуместный знак «"_s + t.text + u'»');
        case Tok::Ident:
            break;
        }
        advance();
        // NULL is a literal unless a parenthesis follows; then it is looked up as a function like
        // any other word.
        if (t.text.compare(u"NULL"_s, Qt::CaseInsensitive) == 0 && !isSym(m_t, u"("_s))
            return literal(Value(), t.pos);
        if (isSym(m_t, u"("_s))
            return call(t);
        Node n;
        n.kind = NodeKind::Name;
        n.position = t.pos;
        n.name = t.text;
        // One qualifier at most, written alias.name or alias->name; the first word turns out to be
        // the alias just when the separator is seen.
        if (isSym(m_t, u"."_s) || isSym(m_t, u"->"_s)) {
            advance();
            if (m_t.kind != Tok::Ident)
                fail(u"ожидалось имя поля после "_s + t.text);
            n.alias = t.text;
            n.name = m_t.text;
            advance();
        }
        // Each occurrence gets a slot of its own: a + a uses two. Sub-selects draw from the same
        // counter.
        n.slot = m_names++;
        return make(std::move(n));
    }

    NodePtr call(const Token &t)
    {
        advance(); // (
        const QString upper = t.text.toUpper();
        Node n;
        n.position = t.pos;
        n.name = t.text;
        // aggregates of a select list
        static const QStringList aggregates = {
            u"COUNT"_s, u"SUM"_s, u"AVG"_s, u"MIN"_s, u"MAX"_s, u"CNT"_s};
        // Outside a select list, HAVING and ORDER BY these names are looked up in the registry
        // like other functions.
        if (m_aggregates && aggregates.contains(upper)) {
            if (upper == u"COUNT"_s || upper == u"CNT"_s) {
                if (isSym(m_t, u"*"_s)) {
                    advance();
                    expectSym(u")"_s);
                    Node star;
                    star.kind = NodeKind::Star;
                    n.kind = NodeKind::Aggregate;
                    // CNT is stored as COUNT, so later stages meet one name.
                    n.name = u"COUNT"_s;
                    n.args = {make(std::move(star))};
                    return make(std::move(n));
                }
            }
            std::vector<NodePtr> args;
            if (!isSym(m_t, u")"_s)) {
                do
                    args.push_back(expression());
                while (acceptSym(u","_s));
            }
            expectSym(u")"_s);
            // The number of arguments decides: MAX(a) is an aggregate, while MAX(a, b) goes on to
            // the registry as an ordinary function.
            if (args.size() == 1) {
                n.kind = NodeKind::Aggregate;
                n.name = upper == u"CNT"_s ? u"COUNT"_s : upper;
                n.args = std::move(args);
                return make(std::move(n));
            }
            n.args = std::move(args);
            return finishCall(std::move(n), upper, t.pos);
        }
        if (!isSym(m_t, u")"_s)) {
            do
                n.args.push_back(expression());
            while (acceptSym(u","_s));
        }
        expectSym(u")"_s);
        return finishCall(std::move(n), upper, t.pos);
    }

    // Turns a name with parsed arguments into a Special or a Call node and checks the number of
    // arguments, so that a wrong call fails while parsing. upper serves the comparison with the
    // built-in names; messages show the name as written.
    NodePtr finishCall(Node n, const QString &upper, int pos)
    {
        const int argc = int(n.args.size());
        auto needArgs = [&](int lo, int hi) {
            if (argc < lo || argc > hi)
                throw ParseFailure {u"неверное число параметров функции "_s + n.name, pos};
        };
        if (upper == u"IIF"_s) {
            needArgs(3, 3);
            n.kind = NodeKind::Special;
            n.special = SpecialFn::Iif;
        } else if (upper == u"RECNO"_s || upper == u"DELETED"_s) {
            needArgs(0, 1);
            n.kind = NodeKind::Special;
            n.special = upper == u"RECNO"_s ? SpecialFn::Recno : SpecialFn::Deleted;
            if (argc == 1) {
                const Node &a = *n.args[0];
                // The argument names a table alias and is not evaluated, so both RECNO("t") and
                // RECNO(t) are accepted and the alias moves into the node. A qualified name or any
                // other expression is refused.
                if (a.kind == NodeKind::Literal && a.literal.isText())
                    n.alias = a.literal.toString().trimmed();
                else if (a.kind == NodeKind::Name && a.alias.isEmpty())
                    n.alias = a.name;
                else
                    throw ParseFailure {u"неверный параметр функции "_s + n.name, pos};
                // A bare name dropped here has already taken a slot, which then belongs to no
                // node.
                n.args.clear();
            }
        } else if (upper == u"EVAL"_s) {
            needArgs(1, 1);
            n.kind = NodeKind::Special;
            n.special = SpecialFn::Eval;
        } else {
            const int index = functions().indexOf(n.name);
            if (index < 0)
                throw ParseFailure {u"неизвестная функция "_s + n.name, pos};
            const Function *f = functions().at(index);
            // A negative maxArgs means no upper limit; 1 << 20, a little over a million, stands in
            // for it.
            needArgs(f->minArgs, f->maxArgs < 0 ? 1 << 20 : f->maxArgs);
            n.kind = NodeKind::Call;
            n.function = index;
        }
        return make(std::move(n));
    }

    // SELECT ...; top: a whole statement (INTO and ORDER BY allowed).
    std::shared_ptr<const SelectAst> select(bool top)
    {
        expectWord(u"SELECT"_s);
        auto s = std::make_shared<SelectAst>();
        s->distinct = acceptWord(u"DISTINCT"_s);
        // Kept for restoring, since a select may stand inside a part of another one that has its
        // own setting.
        const bool was = m_aggregates;
        m_aggregates = true;
        do {
            SelectItem item;
            item.position = m_t.pos;
            // For a plain "*" nothing is filled in; the null expr together with an empty starAlias
            // marks it.
            if (acceptSym(u"*"_s)) {
            } else {
                if (m_t.kind == Tok::Ident) {
                    // "t.*" can be told from "t.a * 2" only two tokens ahead, so both are read
                    // from a copy.
                    Lexer peek = m_lex;
                    Token dot = peek.next();
                    Token star = peek.next();
                    if ((isSym(dot, u"."_s) || isSym(dot, u"->"_s)) && isSym(star, u"*"_s)) {
                        item.starAlias = m_t.text;
                        // Three steps: past the alias, the separator and the star.
                        advance();
                        advance();
                        advance();
                        s->items.push_back(std::move(item));
                        // In a do-while loop continue jumps to the condition, so the comma after
                        // "t.*" is still tested and consumed.
                        continue;
                    }
                }
                item.expr = expression();
                if (acceptWord(u"AS"_s))
                    item.as = identifier(u"имя столбца"_s);
            }
            s->items.push_back(std::move(item));
        } while (acceptSym(u","_s));
        // Back to the outer setting before FROM and WHERE are read.
        m_aggregates = was;
        expectWord(u"FROM"_s);
        do {
            FromItem f;
            f.position = m_t.pos;
            f.table = identifier(u"имя таблицы"_s);
            // AS may be left out: a bare word after the table is its alias unless it starts a
            // clause; otherwise FROM t WHERE would name the table WHERE.
            if (acceptWord(u"AS"_s))
                f.alias = identifier(u"псевдоним таблицы"_s);
            else if (m_t.kind == Tok::Ident && !isClauseWord(m_t))
                f.alias = identifier(u"псевдоним таблицы"_s);
            s->from.push_back(std::move(f));
        } while (acceptSym(u","_s));
        if (acceptWord(u"WHERE"_s))
            s->where = expression();
        if (isWord(m_t, u"GROUP"_s)) {
            advance();
            expectWord(u"BY"_s);
            do
                s->groupBy.push_back(expression());
            while (acceptSym(u","_s));
            // HAVING is looked for just after GROUP BY; on its own it stays unread and the caller
            // refuses it as unexpected text.
            if (acceptWord(u"HAVING"_s)) {
                m_aggregates = true;
                s->having = expression();
                m_aggregates = was;
            }
        }
        if (top && isWord(m_t, u"ORDER"_s)) {
            advance();
            expectWord(u"BY"_s);
            m_aggregates = true;
            do {
                OrderItem o;
                o.expr = expression();
                // Ascending is the default, so ASC is read and has no further effect.
                if (acceptWord(u"DESC"_s))
                    o.desc = true;
                else
                    acceptWord(u"ASC"_s);
                s->orderBy.push_back(std::move(o));
            } while (acceptSym(u","_s));
            m_aggregates = was;
        }
        // INTO comes after ORDER BY; in the other order ORDER is left over and expectEnd() refuses
        // it.
        if (top && acceptWord(u"INTO"_s)) {
            if (!acceptWord(u"CURSOR"_s))
                fail(u"ожидалось INTO CURSOR"_s);
            s->into = identifier(u"имя курсора"_s);
            // Both words are accepted, in this order, and leave no trace in the tree.
            acceptWord(u"READWRITE"_s);
            acceptWord(u"NOFILTER"_s);
        }
        return s;
    }

    // Words that cannot be a table alias without AS. A new clause that may follow the table list
    // has to be added here, or its first word would be taken for an alias.
    static bool isClauseWord(const Token &t)
    {
        static const QStringList words = {
            u"WHERE"_s, u"ORDER"_s, u"GROUP"_s, u"HAVING"_s, u"INTO"_s};
        return t.kind == Tok::Ident && words.contains(t.text, Qt::CaseInsensitive);
    }

    const QString &m_text;
    Lexer m_lex;
    Token m_t;
    // The next free slot, which is also the number given out so far.
    int m_names = 0;
    int m_nesting = 0;
    // True while COUNT, SUM and the like may become aggregates; select() switches it on per
    // clause.
    bool m_aggregates = false;
};

// With a diag it returns normally, and the entry point then returns null; the caller has to test
// for that. Without one the error goes to core::fail.
void report(const ParseFailure &f, Diagnostic *diag)
{
    const QString msg = exprErrorAt(f.message, f.position);
    if (diag) {
        diag->message = msg;
        diag->position = f.position;
    } else {
        core::fail(msg);
    }
}

} // namespace

NodePtr parseTree(const QString &text, int *nameCount, Diagnostic *diag)
{
    try {
        // A blank text is caught before the parser sees it, with position 0, so the message names
        // no place.
        if (text.trimmed().isEmpty())
            throw ParseFailure {u"пустое выражение"_s, 0};
        Parser p(text);
        NodePtr n = foldConstants(p.wholeExpression());
        // Written on success alone; after a failure the caller's variable keeps its old value. The
        // count was taken while parsing, so it covers names that folding may have removed.
        if (nameCount)
            *nameCount = p.nameCount();
        return n;
    } catch (const ParseFailure &f) {
        report(f, diag);
    }
    return nullptr;
}

// Works like parseTree, but the expressions inside the statement are not folded here.
std::shared_ptr<const StatementAst> parseStatementTree(const QString &text, Diagnostic *diag)
{
    try {
        if (text.trimmed().isEmpty())
            throw ParseFailure {u"пустая команда"_s, 0};
        Parser p(text);
        return p.wholeStatement();
    } catch (const ParseFailure &f) {
        report(f, diag);
    }
    return nullptr;
}

Expr::Expr(std::shared_ptr<const Node> root, QString text)
    : m_root(std::move(root))
    , m_text(std::move(text))
{
}

namespace {
// Walks the arguments depth first, so names come out in reading order. Duplicates are dropped
// without regard to case and the first spelling stays; "t.a" and "a" count as two names. Names
// inside a sub-select are not collected, since the walk follows args and not select.
void collectNames(const Node *n, QStringList &out)
{
    if (!n)
        return;
    if (n->kind == NodeKind::Name) {
        const QString s = n->alias.isEmpty() ? n->name : n->alias + u'.' + n->name;
        if (!out.contains(s, Qt::CaseInsensitive))
            out.append(s);
    }
    for (const NodePtr &a : n->args)
        collectNames(a.get(), out);
}
} // namespace

QStringList Expr::names() const
{
    QStringList out;
    collectNames(m_root.get(), out);
    return out;
}

// After a failure reported through diag the result is a default-made Expr; otherwise it keeps the
// source text beside the tree.
Expr parse(const QString &text, Diagnostic *diag)
{
    NodePtr root = parseTree(text, nullptr, diag);
    if (!root)
        return Expr();
    return Expr(std::move(root), text);
}

} // namespace engine::expr
