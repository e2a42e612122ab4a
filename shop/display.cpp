#include "shop/display.h"

#include "core/error.h"
#include "core/literal.h"
#include "core/numtext.h"
#include "core/strings.h"
#include "engine/cursor.h"
#include "engine/expr/expr.h"
#include "engine/query.h"
#include "engine/session.h"
#include "services/grid.h"
#include "shop/catalogue.h"
#include "shop/doclines.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

const engine::Cursor *cursorFor(const QString &table)
{
    if (const engine::Cursor *c = engine::RowAtHand::of(table))
        return c;
    return engine::currentSession().cursor(table);
}

// The index of a field of a cursor's table by its name as the display
// functions write it, looked up once for each table and name.
int fieldIndexOf(const engine::Cursor &c, const QString &field)
{
    // By the table and the text of the name (the functions name their
    // fields by literals); the field found is checked, so a table of
    // another layout at the same place is looked up again.
    static QHash<std::pair<const void *, const void *>, int> known;
    const auto key = std::make_pair(
        static_cast<const void *>(&c.table()), static_cast<const void *>(field.constData()));
    if (const auto it = known.constFind(key); it != known.constEnd()) {
        const int i = *it;
        if (i >= 0 && i < c.fieldCount() && c.table().field(i).name == field)
            return i;
    }
    const int i = c.fieldIndex(field);
    if (i >= 0 && c.table().field(i).name == field)
        known.insert(key, i);
    return i;
}

// The row at hand of a table, found once for all the fields that one
// display text reads; no row when the table has none at hand.
class RowOf
{
public:
    explicit RowOf(const QString &table)
        : m_c(cursorFor(table))
    {
        if (m_c && m_c->eof())
            m_c = nullptr;
    }
    explicit operator bool() const { return m_c != nullptr; }
    core::Value value(const QString &field) const
    {
        return m_c ? m_c->value(fieldIndexOf(*m_c, field)) : core::Value();
    }
    QString text(const QString &field) const
    {
        const core::Value v = value(field);
        return v.isText() ? v.toString().trimmed() : QString();
    }
    double number(const QString &field) const
    {
        const core::Value v = value(field);
        return v.isNumeric() ? v.toDouble() : 0.0;
    }

private:
    const engine::Cursor *m_c;
};

// Appends the digits of a whole number.
void appendDigits(QString &out, quint64 n)
{
    char16_t buf[24];
    int at = 24;
    do {
        buf[--at] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n != 0);
    out.append(QStringView(buf + at, 24 - at));
}

// Appends hundredths as whole.hh, or the whole alone when they are whole
// and wholeAlone.
void appendHundredths(QString &out, qint64 c, bool wholeAlone)
{
    const quint64 a = c < 0 ? quint64(-c) : quint64(c);
    if (c < 0)
        out += u'-';
    appendDigits(out, a / 100);
    if (wholeAlone && a % 100 == 0)
        return;
    out += u'.';
    out += QChar(char16_t(u'0' + a % 100 / 10));
    out += QChar(char16_t(u'0' + a % 10));
}

// The framework's number text (ALLTSTR), appended; made at once for the
// whole numbers and the hundredths that fields of two decimals hold; the
// same text.
void appendNumber(QString &out, const core::Value &v)
{
    if (v.isNumber()) {
        const double d = v.toDouble();
        if (std::fabs(d) < 1e9) {
            const double cents = std::round(d * 100);
            if (cents / 100 == d) {
                appendHundredths(out, qint64(cents), true);
                return;
            }
        }
    }
    out += core::ALLTSTR(v);
}

QString numberText(const core::Value &v)
{
    QString out;
    appendNumber(out, v);
    return out;
}

// An amount with two decimals (ALLTSTR with 2), appended; at once for whole
// kopecks.
void appendAmount(QString &out, const core::Currency &amount)
{
    const qint64 u = amount.units < 0 ? -amount.units : amount.units;
    if (u % 100 != 0 || u >= 1'000'000'000'000LL) {
        out += core::ALLTSTR(core::Value(amount), 2);
        return;
    }
    appendHundredths(out, amount.units / 100, false);
}

// Parts joined with ", " by the SRAZDS rule, in one text grown in place: a
// separator goes before a part that is not blank, unless the text so far is
// blank or ends with one.
class Parts
{
public:
    explicit Parts(qsizetype capacity) { m_out.reserve(capacity); }
    void add(const QString &part)
    {
        start(core::isBlankText(part));
        m_out += part;
    }
    // Starts a part that is not blank; the caller appends it to the text.
    QString &next() { return start(false); }
    QString take() { return std::move(m_out); }

private:
    QString &start(bool blank)
    {
        static const QString separator = u", "_s;
        if (!blank && !m_blank && !m_out.endsWith(separator))
            m_out += separator;
        m_blank = m_blank && blank;
        return m_out;
    }

    QString m_out;
    bool m_blank = true;
};

// A date as day.month.year with the century (dd.MM.yyyy), appended.
void appendDate(QString &out, const QDate &d)
{
    const auto two = [&out](int n) {
        out += QChar(char16_t(u'0' + n / 10));
        out += QChar(char16_t(u'0' + n % 10));
    };
    two(d.day());
    out += u'.';
    two(d.month());
    out += u'.';
    if (d.year() >= 1000 && d.year() <= 9999)
        appendDigits(out, quint64(d.year()));
    else
        out += QString::number(d.year()).rightJustified(4, u'0');
}

QString dateText(const core::Value &v)
{
    const QDate d = v.toDate();
    if (!d.isValid())
        return {};
    QString out;
    out.reserve(10);
    appendDate(out, d);
    return out;
}

// Joined with ", " by the SRAZDS rule.
QString joined(const QStringList &parts) { return core::SRAZDS(QString(), u", "_s, parts); }

// The text of the row with this key of a linked table, as a text; empty
// when the link is not set.
QString linkedText(const QString &linkTable, const core::Value &key)
{
    if (key.isNull() || key.isEmpty())
        return {};
    const core::Value v = StringFromTable(linkTable, key);
    return v.isText() ? v.toString() : core::VALTOTIP(v, u"C"_s).toString();
}

QString linked(const RowOf &row, const QString &linkTable, const QString &linkField)
{
    return linkedText(linkTable, row.value(linkField));
}

QString personName(const RowOf &row, int mode)
{
    const QString full = row.text(u"ФИО"_s);
    return (mode & 1) ? full : ФИО(full);
}

QString firm(const QString &table)
{
    const RowOf row(table);
    QString out = row.text(u"Название"_s);
    const double index = row.number(u"ПочтИндекс"_s);
    if (index != 0)
        out += u" (п/и "_s + core::ALLTSTR(core::Value(std::trunc(index))) + u')';
    return out;
}

QString document(const QString &table, const QString &partnerLabel, const QString &partnerTable,
    const QString &partnerField)
{
    const RowOf row(table);
    QStringList parts {dateText(row.value(u"Дата"_s))};
    if (!row.value(u"КодСотрудн"_s).isEmpty())
        parts << u"\r\nсотр. "_s + linked(row, u"Сотрудники"_s, u"КодСотрудн"_s);
    if (!row.value(partnerField).isEmpty())
        parts << u"\r\n"_s + partnerLabel + linked(row, partnerTable, partnerField);
    return joined(parts).trimmed();
}

int modeOf(const core::Args &args)
{
    return args.size() > 0 && args[0].isNumeric() ? int(args[0].toDouble()) : 0;
}

StringFromTableCache *&innermostCache()
{
    static StringFromTableCache *cache = nullptr;
    return cache;
}

} // namespace

// A cursor of its own over the table, moved from key to key, so the rows of
// one read are found without a new statement each; each expression parsed
// once and evaluated over that cursor.
struct StringFromTableCache::Reader {
    Reader(engine::Session &session, const engine::TableDef &def)
        : cursor(session, def, true, false)
        , fields(cursor)
        , chain(&fields, &vars)
    {
        cursor.setShowDeleted(false);
    }
    engine::expr::Evaluator *evaluator(const QString &text)
    {
        auto &e = evaluators[text];
        if (!e) {
            const engine::expr::Expr parsed = engine::expr::parse(text);
            if (!parsed.isValid())
                return nullptr;
            e = std::make_unique<engine::expr::Evaluator>(parsed, &chain);
        }
        return e.get();
    }

    engine::Cursor cursor;
    engine::CursorScope fields;
    engine::expr::VarsScope vars;
    engine::expr::ChainScope chain;
    QString alias;
    QString keyField;
    QString stringEval;
    qint64 rows = 0; // of the table, marked ones included
    std::set<QString> scanned; // the expressions read through
    std::map<QString, qint64> misses; // rows asked for by each expression
    std::map<QString, std::unique_ptr<engine::expr::Evaluator>> evaluators;
};

StringFromTableCache::StringFromTableCache()
    : m_outer(innermostCache())
{
    innermostCache() = this;
}

StringFromTableCache::~StringFromTableCache() { innermostCache() = m_outer; }

StringFromTableCache::Found &StringFromTableCache::found(
    const QString &table, const QString &expression)
{
    for (const auto &f : m_found) {
        if (f->table == table && f->expression == expression)
            return *f;
    }
    m_found.push_back(std::make_unique<Found>(Found {table, expression, {}}));
    return *m_found.back();
}

core::Value fieldOf(const QString &table, const QString &field)
{
    const engine::Cursor *c = cursorFor(table);
    if (!c || c->eof())
        return {};
    return c->value(fieldIndexOf(*c, field));
}

namespace {

// The text of the row of key in the cursor (positioned there by the caller).
core::Value rowText(engine::Cursor &c, const QString &expr)
{
    core::Value v = engine::evaluateOn(c, expr);
    if (v.isText())
        v = v.toString().trimmed();
    return v;
}

QString missingText(const QString &alias, const QString &keyField, const core::Value &key)
{
    return u"...нет записи "_s + alias + u'.' + keyField + u'='
        + core::VALTOTIP(key, u"C"_s).toString();
}

} // namespace

core::Value StringFromTable(
    const core::Value &table, const core::Value &key, const QString &expression)
{
    // A list that names the same rows again and again finds them here first,
    // and reads the rest through one cursor of each table.
    if (StringFromTableCache *cache = innermostCache(); cache && key.isNumeric()) {
        const QString tableName =
            table.isText() ? table.toString() : u'#' + QString::number(table.toDouble());
        StringFromTableCache::Found &found = cache->found(tableName, expression);
        const double k = key.toDouble();
        if (const auto it = found.rows.constFind(k); it != found.rows.constEnd())
            return *it;
        FW_FRAME("StringFromTable");
        engine::Session &session = engine::currentSession();
        auto &reader = cache->m_readers[{&session, tableName}];
        if (!reader) {
            const int row = catalogueRow(table);
            if (row == 0)
                return {};
            const QString alias = catalogueText(row, u"Alias"_s);
            engine::TableDef *def = session.isOpen() ? session.tableDef(alias) : nullptr;
            if (!def) {
                core::fail(u"Не открыта таблица "_s + alias);
                return missingText(alias, catalogueText(row, u"UnField"_s), key);
            }
            reader = std::make_unique<StringFromTableCache::Reader>(session, *def);
            reader->rows = reader->cursor.recCount();
            reader->alias = alias;
            reader->keyField = catalogueText(row, u"UnField"_s);
            reader->stringEval = catalogueText(row, u"StringEval"_s);
        }
        const QString &expr = expression.trimmed().isEmpty() ? reader->stringEval : expression;
        // A table read through once: its rows by this expression, which costs
        // less than looking them up by key one by one: at once for a small
        // table, and for a larger one as soon as an eighth of it was asked for.
        const bool scanned = reader->scanned.count(expr) > 0;
        const qint64 asked = ++reader->misses[expr];
        if (scanned || asked >= std::max<qint64>(16, reader->rows / 8) || reader->rows <= 64) {
            if (!scanned) {
                reader->scanned.insert(expr);
                if (engine::expr::Evaluator *e = reader->evaluator(expr)) {
                    const engine::RowAtHand atHand(reader->cursor);
                    found.rows.reserve(found.rows.size() + reader->rows);
                    for (bool more = reader->cursor.goTop(); more && !reader->cursor.eof();
                         more = reader->cursor.skip(1)) {
                        const double at = double(reader->cursor.key());
                        if (found.rows.contains(at))
                            continue;
                        core::Value v = e->value();
                        if (v.isText())
                            v = v.toString().trimmed();
                        found.rows.emplace(at, std::move(v));
                    }
                }
            }
            if (const auto it = found.rows.constFind(k); it != found.rows.constEnd())
                return *it;
            const core::Value v = missingText(reader->alias, reader->keyField, key);
            found.rows.insert(k, v);
            return v;
        }
        core::Value v;
        if (k == std::trunc(k) && reader->cursor.seekKey(qint64(k))) {
            if (engine::expr::Evaluator *e = reader->evaluator(expr)) {
                const engine::RowAtHand atHand(reader->cursor);
                v = e->value();
                if (v.isText())
                    v = v.toString().trimmed();
            }
        } else {
            v = missingText(reader->alias, reader->keyField, key);
        }
        found.rows.insert(k, v);
        return v;
    }
    FW_FRAME("StringFromTable");
    const int row = catalogueRow(table);
    if (row == 0)
        return {};
    const QString alias = catalogueText(row, u"Alias"_s);
    const QString keyField = catalogueText(row, u"UnField"_s);
    const QString expr =
        expression.trimmed().isEmpty() ? catalogueText(row, u"StringEval"_s) : expression;
    engine::Session &session = engine::currentSession();
    engine::TableDef *def = session.isOpen() ? session.tableDef(alias) : nullptr;
    if (!def) {
        core::fail(u"Не открыта таблица "_s + alias);
        return missingText(alias, keyField, key);
    }
    const double k = key.isNumeric() ? key.toDouble() : core::VALTOTIP(key, u"N"_s).toDouble();
    engine::Cursor cursor(session, *def, true, false);
    cursor.setShowDeleted(false);
    if (k == std::trunc(k) && cursor.seekKey(qint64(k)))
        return rowText(cursor, expr);
    return missingText(alias, keyField, key);
}

core::Value StringFromTable(const core::Args &args)
{
    if (args.size() < 2) {
        core::fail(u"Неверный вызов"_s);
        return {};
    }
    return StringFromTable(
        args[0], args[1], args.value(2).isText() ? args[2].toString() : QString());
}

QString Сотрудник_Наименование(int mode)
{
    const RowOf row(u"Сотрудники"_s);
    QString out = personName(row, mode);
    const QString post = row.text(u"Должность"_s);
    if (!post.isEmpty())
        out += u" ("_s + post + u')';
    return out;
}

QString Фирма_Наименование(int) { return firm(u"Фирма"_s); }

QString Поставщик_Наименование(int) { return firm(u"Поставщик"_s); }

QString Клиенты_Наименование(int mode)
{
    const RowOf row(u"Клиенты"_s);
    const QString name = row.text(u"ФИО"_s).isEmpty() ? QString() : personName(row, mode);
    const QString org = row.text(u"Организация"_s);
    if (!org.isEmpty() && !name.isEmpty())
        return org + u" ("_s + name + u')';
    return org.isEmpty() ? name : org;
}

QString Товары_Наименование(int mode)
{
    const RowOf row(u"Товары"_s);
    QString out = row.text(u"Название"_s);
    Parts parts(80);
    parts.add(linked(row, u"Категория"_s, u"КодКатегор"_s));
    parts.add(linked(row, u"Фирма"_s, u"КодФирмы"_s));
    parts.add(linked(row, u"Страна"_s, u"КодСтраны"_s));
    if (const QDate made = row.value(u"ДатаИзг"_s).toDate(); made.isValid()) {
        QString &part = parts.next();
        part += u"изг. "_s;
        appendDate(part, made);
    }
    const QString inner = parts.take();
    if (!inner.isEmpty()) {
        out.reserve(out.size() + inner.size() + 3);
        out += u" ("_s;
        out += inner;
        out += u')';
    }
    if (mode & 4)
        out.truncate(100);
    return out;
}

QString Продажа_Наименование(int)
{
    return document(u"Продажа"_s, u"клиент "_s, u"Клиенты"_s, u"КодКлиента"_s);
}

QString Закупка_Наименование(int)
{
    return document(u"Закупка"_s, u"пост. "_s, u"Поставщик"_s, u"КодПоставщ"_s);
}

QString Продано_Наименование(int)
{
    const RowOf row(u"Продано"_s);
    if (!row)
        return {};
    const core::Value countValue = row.value(u"КолПартий"_s);
    const core::Value priceValue = row.value(u"Цена"_s);
    const core::Value discountValue = row.value(u"СкидкаПроц"_s);
    const double count = countValue.isNumeric() ? countValue.toDouble() : 0.0;
    const double price = priceValue.isNumeric() ? priceValue.toDouble() : 0.0;
    const double discount = discountValue.isNumeric() ? discountValue.toDouble() : 0.0;
    const QString goods = linked(row, u"Товары"_s, u"КодТовара"_s);
    Parts parts(goods.size() + 80);
    parts.add(goods);
    if (count != 0) {
        QString &part = parts.next();
        appendNumber(part, countValue);
        part += u" шт."_s;
    }
    if (price != 0) {
        QString &part = parts.next();
        appendNumber(part, priceValue);
        part += u" р./шт."_s;
    }
    if (discount != 0) {
        QString &part = parts.next();
        part += u"(скидка "_s;
        appendNumber(part, discountValue);
        part += u"%)"_s;
    }
    if (price != 0 && count != 0) {
        QString &part = parts.next();
        part += u"Итого "_s;
        appendAmount(part, saleLineAmount(priceValue, countValue, discountValue));
        part += u" р."_s;
    }
    return parts.take().trimmed();
}

QString Поставка_Наименование(int)
{
    const RowOf row(u"Поставка"_s);
    const double count = row.number(u"КолШтукВпартии"_s);
    QStringList parts;
    if (count != 0)
        parts << numberText(count) + u" шт."_s;
    parts << numberText(row.number(u"ЦенаЗакупки"_s)) + u'/'
            + numberText(row.number(u"ЦенаРеализации"_s)) + u" руб."_s;
    if (!row.value(u"КодТовара"_s).isEmpty())
        parts << u"\r\n"_s + linked(row, u"Товары"_s, u"КодТовара"_s);
    QString out = joined(parts).trimmed();
    const QString about = row.text(u"Описание"_s);
    if (!about.isEmpty())
        out += u" ("_s + about + u')';
    return out;
}

QString ОператорПрограммы(int mode)
{
    const RowOf row(u"Сотрудники"_s);
    const double type = row.number(u"ТипОпера"_s);
    const int types = int(ТипОпера({}).toDouble());
    if (type < 1 || type > types || type != std::trunc(type))
        return {};
    QString out = personName(row, mode) + u" ("_s;
    const QString post = row.text(u"Должность"_s);
    if (!post.isEmpty())
        out += post + u", "_s;
    return out + ТипОпера({int(type)}).toString() + u')';
}

void registerDisplayFunctions()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // A grid's fill renders many rows: their linked texts are read once.
    services::Grid::setFillScope([] { return std::make_shared<StringFromTableCache>(); });
    using engine::expr::Function;
    using engine::expr::Type;
    auto &registry = engine::expr::functions();
    auto display = [&registry](const QString &name, QString (*f)(int)) {
        Function fn;
        fn.name = name;
        fn.minArgs = 0;
        fn.maxArgs = 1;
        fn.result = Type::Text;
        fn.pure = false;
        fn.call = [f](const core::Args &args) { return core::Value(f(modeOf(args))); };
        registry.add(std::move(fn));
    };
    display(u"Сотрудник_Наименование"_s, &Сотрудник_Наименование);
    display(u"Фирма_Наименование"_s, &Фирма_Наименование);
    display(u"Поставщик_Наименование"_s, &Поставщик_Наименование);
    display(u"Клиенты_Наименование"_s, &Клиенты_Наименование);
    display(u"Товары_Наименование"_s, &Товары_Наименование);
    display(u"Продажа_Наименование"_s, &Продажа_Наименование);
    display(u"Продано_Наименование"_s, &Продано_Наименование);
    display(u"Закупка_Наименование"_s, &Закупка_Наименование);
    display(u"Поставка_Наименование"_s, &Поставка_Наименование);
    display(u"ОператорПрограммы"_s, &ОператорПрограммы);

    Function sft;
    sft.name = u"StringFromTable"_s;
    sft.minArgs = 2;
    sft.maxArgs = 3;
    sft.pure = false;
    sft.call = [](const core::Args &args) { return StringFromTable(args); };
    registry.add(std::move(sft));

    Function fio;
    fio.name = u"ФИО"_s;
    fio.minArgs = 1;
    fio.maxArgs = 1;
    fio.result = Type::Text;
    fio.call = [](const core::Args &args) {
        return core::Value(ФИО(args[0].isText() ? args[0].toString() : QString()));
    };
    registry.add(std::move(fio));
}

} // namespace shop
