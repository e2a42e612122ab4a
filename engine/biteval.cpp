/*
 * Evaluates a short logical expression by rewriting it as text of the expression language and
 * letting the expression module compute that. The rewriting puts the bits of the word in as .T. or
 * .F. and turns argument letters into names such as _A, which ArgumentScope answers with the
 * call's arguments. Translations for the word 0 are kept in an array among the public variables
 * and looked up by expression text.
 */
#include "engine/biteval.h"

#include "core/array.h"
#include "core/error.h"
#include "core/vars.h"
#include "engine/expr/expr.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace engine {

namespace {

bool isLatinLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// The argument letters of a translation: "_A" to "_J".
class ArgumentScope : public expr::Scope
{
public:
    // Only a reference is kept, so the arguments must outlive the scope; BitEval holds them in a
    // local.
    explicit ArgumentScope(const core::Args &arguments)
        : m_args(arguments)
    {
    }
    // "_c" gives slot 2 when at least three arguments were passed; a letter beyond the arguments
    // is not found here.
    int find(const QString &alias, const QString &name) const override
    {
        if (!alias.isEmpty() || name.size() != 2 || name.at(0) != u'_')
            return -1;
        const int k = name.at(1).toUpper().unicode() - u'A';
        return k >= 0 && k < m_args.size() ? k : -1;
    }
    expr::Value value(int slot) const override { return m_args[slot]; }

private:
    const core::Args &m_args;
};

core::ArrayRef cache()
{
    const QString name = QString::fromUtf16(kBitEvalCache);
    core::ArrayRef a = core::vars().array(name);
    if (!a) {
        a = core::FwArray::create();
        core::vars().set(name, a);
    }
    return a;
}

} // namespace

QString bitEvalTranslation(qint64 word, const QString &e, int arguments)
{
    const quint32 w = quint32(word);
    QString out;
    // With word 2 and one argument, "1+A" becomes ".T. OR _A", since bit 1 of 2 is set.
    for (qsizetype i = 0; i < e.size();) {
        const QChar c = e.at(i);
        if (c.isDigit()) {
            qsizetype j = i;
            while (j < e.size() && e.at(j).isDigit())
                ++j;
            const QString digits = e.mid(i, j - i);
            bool ok = false;
            const int bit = digits.toInt(&ok);
            // A number above 30, or too long for an int, is copied as an ordinary numeral.
            if (ok && bit >= 0 && bit <= 30)
                out += ((w >> bit) & 1u) ? u".T."_s : u".F."_s;
            else
                out += digits;
            i = j;
        } else if (c.isLetter()) {
            qsizetype j = i;
            while (j < e.size() && e.at(j).isLetter())
                ++j;
            const QString name = e.mid(i, j - i);
            // ".T.", ".F.", ".AND." and the like stay the language's own.
            const bool dotWord = i > 0 && e.at(i - 1) == u'.' && j < e.size() && e.at(j) == u'.';
            // The Latin test comes before toUpper because U+0131 would upper-case to a Latin I.
            // The dotWord test below matters for ".F.": with six or more arguments its F would
            // otherwise become _F.
            const int k = name.size() == 1 && isLatinLetter(c) ? c.toUpper().unicode() - u'A' : -1;
            if (!dotWord && k >= 0 && k < 10 && k < arguments)
                out += u'_' + name.toUpper();
            else
                out += name;
            i = j;
        } else {
            // The blanks keep the operator words from joining the names beside them.
            if (c == u'+')
                out += u" OR "_s;
            else if (c == u'*')
                out += u" AND "_s;
            else if (c == u'!')
                out += u" NOT "_s;
            else
                out += c;
            ++i;
        }
    }
    return out;
}

core::Value BitEval(const core::Args &args)
{
    FW_FRAME("BitEval");
    const core::Value &wordArg = args.value(0);
    const QString expression = args.value(1).isText() ? args.value(1).toString() : QString();
    if (expression.trimmed().isEmpty())
        return false;
    if (!wordArg.isNumeric()) {
        core::fail(u"Неверный вызов"_s);
        return false;
    }
    const qint64 word = qint64(std::llround(wordArg.toDouble()));
    const core::Args arguments = args.mid(2);
    const int count = std::min(arguments.size(), 10);
    QString translation;
    const core::ArrayRef rows = cache();
    bool cached = false;
    if (word == 0 && rows->isTwoDimensional()) {
        for (int r = 1; r <= rows->rows() && !cached; ++r) {
            if (rows->at(r, 1).toString() == expression) {
                translation = rows->at(r, 2).toString();
                cached = true;
            }
        }
    }
    if (!cached) {
        translation = bitEvalTranslation(word, expression, count);
        // The bits of the word are written into the translation, so one made for any other word is
        // not stored. The first entry shapes the array to one row of two columns.
        if (word == 0) {
            const int row = rows->isTwoDimensional() ? rows->rows() + 1 : 1;
            rows->resize(row, 2);
            rows->set(row, 1, expression);
            rows->set(row, 2, translation);
        }
    }
    const ArgumentScope own(arguments);
    const expr::VarsScope publics;
    const expr::ChainScope scope(&own, &publics);
    return expr::evaluate(translation, &scope);
}

} // namespace engine
