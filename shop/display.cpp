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

QString text(const QString &table, const QString &field)
{
    const core::Value v = fieldOf(table, field);
    return v.isText() ? v.toString().trimmed() : QString();
}

double number(const QString &table, const QString &field)
{
    const core::Value v = fieldOf(table, field);
    return v.isNumeric() ? v.toDouble() : 0.0;
}

// The framework's number text (ALLTSTR), made at once for the whole numbers
// and the hundredths that fields of two decimals hold; the same text.
QString numberText(const core::Value &v)
{
    if (v.isNumber()) {
        const double d = v.toDouble();
        if (std::fabs(d) < 1e9) {
            const double cents = std::round(d * 100);
            if (cents / 100 == d) {
                const qint64 c = qint64(cents);
                const qint64 a = c < 0 ? -c : c;
                char buf[32];
                const int n = a % 100 == 0
                    ? std::snprintf(buf, sizeof buf, "%s%lld", c < 0 ? "-" : "", a / 100)
                    : std::snprintf(
                        buf, sizeof buf, "%s%lld.%02lld", c < 0 ? "-" : "", a / 100, a % 100);
                return QString::fromLatin1(buf, n);
            }
        }
    }
    return core::ALLTSTR(v);
}

// An amount with two decimals (ALLTSTR with 2), at once for whole kopecks.
QString amountText(const core::Currency &amount)
{
    const qint64 u = amount.units < 0 ? -amount.units : amount.units;
    if (u % 100 != 0 || u >= 1'000'000'000'000LL)
        return core::ALLTSTR(core::Value(amount), 2);
    const qint64 kopecks = u / 100;
    const QString s = QString::number(kopecks / 100) + u'.'
        + QString::number(kopecks % 100).rightJustified(2, u'0');
    return amount.units < 0 ? u'-' + s : s;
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

QString twoDigits(int n) { return QString::number(n).rightJustified(2, u'0'); }

// A date as day.month.year with the century (dd.MM.yyyy).
QString dateText(const core::Value &v)
{
    const QDate d = v.toDate();
    if (!d.isValid())
        return {};
    return twoDigits(d.day()) + u'.' + twoDigits(d.month()) + u'.'
        + QString::number(d.year()).rightJustified(4, u'0');
}

// Joined with ", " by the SRAZDS rule.
QString joined(const QStringList &parts) { return core::SRAZDS(QString(), u", "_s, parts); }

// The text of a linked row; empty when the link is not set.
QString linked(const QString &table, const QString &linkTable, const QString &linkField)
{
    const core::Value key = fieldOf(table, linkField);
    if (key.isNull() || key.isEmpty())
        return {};
    const core::Value v = StringFromTable(linkTable, key);
    return v.isText() ? v.toString() : core::VALTOTIP(v, u"C"_s).toString();
}

QString personName(const QString &table, int mode)
{
    const QString full = text(table, u"ФИО"_s);
    return (mode & 1) ? full : ФИО(full);
}

QString firm(const QString &table)
{
    QString out = text(table, u"Название"_s);
    const double index = number(table, u"ПочтИндекс"_s);
    if (index != 0)
        out += u" (п/и "_s + core::ALLTSTR(core::Value(std::trunc(index))) + u')';
    return out;
}

QString document(const QString &table, const QString &partnerLabel, const QString &partnerTable,
    const QString &partnerField)
{
    QStringList parts {dateText(fieldOf(table, u"Дата"_s))};
    if (!fieldOf(table, u"КодСотрудн"_s).isEmpty())
        parts << u"\r\nсотр. "_s + linked(table, u"Сотрудники"_s, u"КодСотрудн"_s);
    if (!fieldOf(table, partnerField).isEmpty())
        parts << u"\r\n"_s + partnerLabel + linked(table, partnerTable, partnerField);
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

size_t qHash(const StringFromTableCache::Key &k, size_t seed)
{
    return qHashMulti(seed, k.table, k.expression, k.key);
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
        const StringFromTableCache::Key cacheKey {tableName, expression, key.toDouble()};
        if (const auto it = cache->m_found.constFind(cacheKey); it != cache->m_found.constEnd())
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
        const double k = key.toDouble();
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
                    for (bool more = reader->cursor.goTop(); more && !reader->cursor.eof();
                         more = reader->cursor.skip(1)) {
                        const StringFromTableCache::Key at {
                            tableName, expression, double(reader->cursor.key())};
                        if (cache->m_found.contains(at))
                            continue;
                        core::Value v = e->value();
                        if (v.isText())
                            v = v.toString().trimmed();
                        cache->m_found.insert(at, std::move(v));
                    }
                }
            }
            if (const auto it = cache->m_found.constFind(cacheKey); it != cache->m_found.constEnd())
                return *it;
            const core::Value v = missingText(reader->alias, reader->keyField, key);
            cache->m_found.insert(cacheKey, v);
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
        cache->m_found.insert(cacheKey, v);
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
    const QString t = u"Сотрудники"_s;
    QString out = personName(t, mode);
    const QString post = text(t, u"Должность"_s);
    if (!post.isEmpty())
        out += u" ("_s + post + u')';
    return out;
}

QString Фирма_Наименование(int) { return firm(u"Фирма"_s); }

QString Поставщик_Наименование(int) { return firm(u"Поставщик"_s); }

QString Клиенты_Наименование(int mode)
{
    const QString t = u"Клиенты"_s;
    const QString name = text(t, u"ФИО"_s).isEmpty() ? QString() : personName(t, mode);
    const QString org = text(t, u"Организация"_s);
    if (!org.isEmpty() && !name.isEmpty())
        return org + u" ("_s + name + u')';
    return org.isEmpty() ? name : org;
}

QString Товары_Наименование(int mode)
{
    const QString t = u"Товары"_s;
    QString out = text(t, u"Название"_s);
    const QString made = dateText(fieldOf(t, u"ДатаИзг"_s));
    const QString parts = joined({linked(t, u"Категория"_s, u"КодКатегор"_s),
        linked(t, u"Фирма"_s, u"КодФирмы"_s), linked(t, u"Страна"_s, u"КодСтраны"_s),
        made.isEmpty() ? QString() : u"изг. "_s + made});
    if (!parts.isEmpty())
        out += u" ("_s + parts + u')';
    if (mode & 4)
        out = out.left(100);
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
    const QString t = u"Продано"_s;
    const engine::Cursor *c = cursorFor(t);
    if (!c || c->eof())
        return {};
    const core::Value countValue = c->value(fieldIndexOf(*c, u"КолПартий"_s));
    const core::Value priceValue = c->value(fieldIndexOf(*c, u"Цена"_s));
    const core::Value discountValue = c->value(fieldIndexOf(*c, u"СкидкаПроц"_s));
    const double count = countValue.isNumeric() ? countValue.toDouble() : 0.0;
    const double price = priceValue.isNumeric() ? priceValue.toDouble() : 0.0;
    const double discount = discountValue.isNumeric() ? discountValue.toDouble() : 0.0;
    QStringList parts {linked(t, u"Товары"_s, u"КодТовара"_s)};
    if (count != 0)
        parts << numberText(countValue) + u" шт."_s;
    if (price != 0)
        parts << numberText(priceValue) + u" р./шт."_s;
    if (discount != 0)
        parts << u"(скидка "_s + numberText(discountValue) + u"%)"_s;
    if (price != 0 && count != 0)
        parts << u"Итого "_s + amountText(saleLineAmount(priceValue, countValue, discountValue))
                + u" р."_s;
    return joined(parts).trimmed();
}

QString Поставка_Наименование(int)
{
    const QString t = u"Поставка"_s;
    const double count = number(t, u"КолШтукВпартии"_s);
    QStringList parts;
    if (count != 0)
        parts << numberText(count) + u" шт."_s;
    parts << numberText(number(t, u"ЦенаЗакупки"_s)) + u'/'
            + numberText(number(t, u"ЦенаРеализации"_s)) + u" руб."_s;
    if (!fieldOf(t, u"КодТовара"_s).isEmpty())
        parts << u"\r\n"_s + linked(t, u"Товары"_s, u"КодТовара"_s);
    QString out = joined(parts).trimmed();
    const QString about = text(t, u"Описание"_s);
    if (!about.isEmpty())
        out += u" ("_s + about + u')';
    return out;
}

QString ОператорПрограммы(int mode)
{
    const QString t = u"Сотрудники"_s;
    const double type = number(t, u"ТипОпера"_s);
    const int types = int(ТипОпера({}).toDouble());
    if (type < 1 || type > types || type != std::trunc(type))
        return {};
    QString out = personName(t, mode) + u" ("_s;
    const QString post = text(t, u"Должность"_s);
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
