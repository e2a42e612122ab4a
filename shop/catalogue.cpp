/*
 * Answers questions about the shop's tables from a constant list and adds helpers for short names
 * and operator types. A catalogue request goes to FromСтруктураБД, which turns its arguments into
 * a row and a column number before it reads a cell. The typed C++ forms call the same function, so
 * they share its matching and its errors. A request that it or ТипОпера refuses is reported
 * through core::fail and returns an empty value.
 */
#include "shop/catalogue.h"

#include "core/array.h"
#include "core/error.h"
#include "core/literal.h"

#include <QStringList>

#include <array>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

// The order is that of the members of Row and of the array in cell, and a column's number is its
// place here plus one, so the three must change together.
const std::array<QString, kCatalogueColumns> kColumns = {
    u"Caption"_s, u"Alias"_s, u"Form"_s, u"UnField"_s, u"StringEval"_s, u"2Alias"_s, u"2UnField"_s};

struct Row {
    const char16_t *caption, *alias, *form, *key, *eval, *child, *childKey;
};

// A table with two child tables has two rows: Товары is row 8 for Продано and row 9 for Поставка.
// A table without children leaves both child cells empty. A lookup by name returns the first
// match, so reordering the rows changes the numbers callers get.
const Row kRows[kCatalogueRows] = {
    {u"Категория товара", u"Категория", u"Kateg_t", u"КодКатегор", u"Название", u"Товары",
        u"КодКатегор"},
    {u"Страна-производитель", u"Страна", u"Strana_p", u"КодСтраны", u"Страна", u"Товары",
        u"КодСтраны"},
    {u"Фирма-поставщик", u"Поставщик", u"Firma_p", u"КодПоставщ",
        u"LEFT(Поставщик_Наименование(), 1000)", u"Закупка", u"КодПоставщ"},
    {u"Фирма-изготовитель", u"Фирма", u"Firma_i", u"КодФирмы", u"LEFT(Фирма_Наименование(), 1000)",
        u"Товары", u"КодФирмы"},
    {u"Клиенты", u"Клиенты", u"Klienty", u"КодКлиента", u"LEFT(Клиенты_Наименование(), 1000)",
        u"Продажа", u"КодКлиента"},
    {u"Сотрудники", u"Сотрудники", u"Sotrud", u"КодСотрудн",
        u"LEFT(Сотрудник_Наименование(), 1000)", u"Продажа", u"КодСотрудн"},
    {u"Сотрудники", u"Сотрудники", u"Sotrud", u"КодСотрудн",
        u"LEFT(Сотрудник_Наименование(), 1000)", u"Закупка", u"КодСотрудн"},
    {u"Товары", u"Товары", u"Tovary", u"КодТовара", u"LEFT(Товары_Наименование(), 1000)",
        u"Продано", u"КодТовара"},
    {u"Товары", u"Товары", u"Tovary", u"КодТовара", u"LEFT(Товары_Наименование(), 1000)",
        u"Поставка", u"КодТовара"},
    {u"Продажа", u"Продажа", u"Prodaga", u"КодПродажи", u"LEFT(Продажа_Наименование(), 1000)",
        u"Продано", u"КодПродажи"},
    {u"Продано товара", u"Продано", u"Prodano", u"КодПродано",
        u"LEFT(Продано_Наименование(), 1000)", u"", u""},
    {u"Закупка", u"Закупка", u"Zakupka", u"КодЗакупки", u"LEFT(Закупка_Наименование(), 1000)",
        u"Поставка", u"КодЗакупки"},
    {u"Поставка товара", u"Поставка", u"Postavka", u"КодПоставк",
        u"LEFT(Поставка_Наименование(), 1000)", u"", u""},
};

// Row and column count from 1 and are not checked here, so callers must bound them first.
QString cell(int row, int col)
{
    const Row &r = kRows[row - 1];
    const char16_t *c[] = {r.caption, r.alias, r.form, r.key, r.eval, r.child, r.childKey};
    return QString::fromUtf16(c[col - 1]);
}

bool same(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// A positive number passes with no upper limit. Text is tried as alias, then caption, then form,
// each over all rows before the next, so an alias wins over a caption in an earlier row. "Klienty"
// matches only as a form and gives 5. The result 0 means not found.
int resolveRow(const core::Value &first)
{
    if (first.isNumeric())
        return first.toDouble() > 0 ? int(first.toDouble()) : 0;
    if (!first.isText() || first.isEmpty())
        return 0;
    const QString name = first.toString().trimmed();
    for (int col : {2, 1, 3}) {
        for (int r = 1; r <= kCatalogueRows; ++r) {
            if (same(cell(r, col), name))
                return r;
        }
    }
    return 0;
}

// 0: asks for the row; -1: no such column.
int resolveColumn(const core::Value &column)
{
    if (column.isNumeric())
        return int(column.toDouble());
    const QString c = column.toString();
    if (c.isEmpty())
        return 0;
    // Only the start of the text has to match, so "Caption" with padding after it still gives 1.
    // No column name is the start of another, so the order of the tests does not matter.
    for (int i = 0; i < kCatalogueColumns; ++i) {
        if (c.startsWith(kColumns[std::size_t(i)], Qt::CaseInsensitive))
            return i + 1;
    }
    return -1;
}

core::Value wrong(const core::Args &args)
{
    QString text = u"Неверные параметры: "_s + core::VALTOTIP(args.value(0), u"C"_s).toString();
    if (args.size() > 1)
        text += u' ' + core::VALTOTIP(args[1], u"C"_s).toString();
    core::fail(text);
    return core::Value();
}

} // namespace

core::Value FromСтруктураБД(const core::Args &args)
{
    FW_FRAME("FromСтруктураБД");
    if (args.isEmpty())
        return kCatalogueRows;
    if (args.size() == 1 && args[0].isArray()) {
        const core::ArrayRef a = args[0].toArray();
        a->resize(kCatalogueRows, kCatalogueColumns);
        for (int r = 1; r <= kCatalogueRows; ++r) {
            for (int c = 1; c <= kCatalogueColumns; ++c)
                a->set(r, c, cell(r, c));
        }
        return core::Value();
    }
    int row = resolveRow(args[0]);
    const core::Value child = args.value(2);
    // A child that is empty text or a number not above zero counts as absent, and the parent's row
    // is used alone.
    const bool hasChild = args.size() > 2
        && ((child.isNumeric() && child.toDouble() > 0) || (child.isText() && !child.isEmpty()));
    if (row > 0 && hasChild) {
        const int childRow = resolveRow(child);
        if (childRow < 1 || childRow > kCatalogueRows || row > kCatalogueRows)
            return wrong(args);
        const QString childAlias = cell(childRow, 2);
        const QString parentAlias = cell(row, 2);
        // The lookup by name found only the parent's first row, so the pair is searched afresh by
        // both aliases. For ("Товары", "", "Поставка") row starts as 8, the child row is 13 and
        // the search ends at 9. Without such a pair row stays 0 and the call is refused.
        row = 0;
        for (int r = 1; r <= kCatalogueRows; ++r) {
            if (same(cell(r, 2), parentAlias) && same(cell(r, 6), childAlias))
                row = r;
        }
    }
    if (row == 0)
        return wrong(args);
    const int column = args.size() > 1 ? resolveColumn(args[1]) : 0;
    if (column < 0)
        return wrong(args);
    if (column == 0)
        return row;
    // Numbers given by the caller arrive here without an upper bound; this test keeps cell inside
    // its arrays.
    if (row > kCatalogueRows || column > kCatalogueColumns)
        return wrong(args);
    return cell(row, column).trimmed();
}

int catalogueRow(const core::Value &first) { return int(FromСтруктураБД({first}).toDouble()); }

QString catalogueText(const core::Value &first, const QString &column)
{
    return FromСтруктураБД({first, column}).toString();
}

int catalogueRow(const core::Value &first, const core::Value &child)
{
    // The empty column resolves to 0, which makes the call return the pair's row number and not a
    // cell.
    return int(FromСтруктураБД({first, QString(), child}).toDouble());
}

QString ФИО(const QString &fullName)
{
    const QStringList words = fullName.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    // The first word stays whole and at most three more give an initial; a fifth word is dropped.
    // A single word leaves only the trailing space, which trimmed() removes.
    QString out = words.first() + u' ';
    for (int i = 1; i < std::min<qsizetype>(words.size(), 4); ++i)
        out += words.at(i).left(1) + u'.';
    return out.trimmed();
}

namespace {
const QStringList &typeNames()
{
    static const QStringList names = [] {
        QStringList n = u"Только чтение, Чтение/запись, Администратор"_s.split(u',');
        // The split leaves the space that follows each comma. A name's place in the list plus one
        // is its type number.
        for (QString &s : n)
            s = s.trimmed();
        return n;
    }();
    return names;
}
} // namespace

bool operatorHasRight(int type, QChar letter)
{
    if (letter.toUpper() == u'W')
        return type == 2 || type == 3;
    if (letter.toUpper() == u'A')
        return type == 3;
    return false;
}

core::Value ТипОпера(const core::Args &args)
{
    FW_FRAME("ТипОпера");
    if (args.isEmpty())
        return int(typeNames().size());
    const core::Value &t = args[0];
    const double type = t.isNumeric() ? t.toDouble() : 0;
    // The range test stands before int(type), so the cast sees only values from 1 to 3; 2.5 then
    // fails the last comparison.
    const bool valid =
        t.isNumeric() && type >= 1 && type <= typeNames().size() && type == int(type);
    if (valid && args.size() == 1)
        return typeNames().at(int(type) - 1);
    if (valid && args.size() == 2 && args[1].isText()) {
        const QString letter = args[1].toString();
        // Only the first letter counts, in either case; text starting with another letter falls
        // through to the error below.
        if (letter.startsWith(u'W', Qt::CaseInsensitive))
            return operatorHasRight(int(type), u'W');
        if (letter.startsWith(u'A', Qt::CaseInsensitive))
            return operatorHasRight(int(type), u'A');
    }
    core::fail(u"Неверный параметр "_s + core::VALTOTIP(t, u"C"_s).toString());
    return core::Value();
}

} // namespace shop
