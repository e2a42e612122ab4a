#include "shop/display.h"

#include "core/error.h"
#include "core/literal.h"
#include "core/numtext.h"
#include "core/strings.h"
#include "engine/cursor.h"
#include "engine/query.h"
#include "engine/session.h"
#include "shop/catalogue.h"

#include <cmath>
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

QString dateText(const core::Value &v)
{
    const QDate d = v.toDate();
    return d.isValid() ? d.toString(u"dd.MM.yyyy"_s) : QString();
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
    return c->value(field);
}

core::Value StringFromTable(
    const core::Value &table, const core::Value &key, const QString &expression)
{
    // A list that names the same rows again and again finds them here first.
    StringFromTableCache *cache = innermostCache();
    StringFromTableCache::Key cacheKey;
    if (cache && key.isNumeric()) {
        cacheKey = {table.isText() ? table.toString() : u'#' + QString::number(table.toDouble()),
            expression, key.toDouble()};
        if (const auto it = cache->m_found.constFind(cacheKey); it != cache->m_found.constEnd())
            return *it;
    } else {
        cache = nullptr;
    }
    FW_FRAME("StringFromTable");
    const int row = catalogueRow(table);
    if (row == 0)
        return {};
    const QString alias = catalogueText(row, u"Alias"_s);
    const QString keyField = catalogueText(row, u"UnField"_s);
    const QString expr =
        expression.trimmed().isEmpty() ? catalogueText(row, u"StringEval"_s) : expression;
    const QString keyText = core::VALTOTIP(key, u"C"_s).toString();
    const QString missing = u"...нет записи "_s + alias + u'.' + keyField + u'=' + keyText;

    engine::Session &session = engine::currentSession();
    engine::TableDef *def = session.isOpen() ? session.tableDef(alias) : nullptr;
    if (!def) {
        core::fail(u"Не открыта таблица "_s + alias);
        return missing;
    }
    engine::Cursor cursor(session, *def, true, false);
    cursor.setShowDeleted(false);
    const double k = key.isNumeric() ? key.toDouble() : core::VALTOTIP(key, u"N"_s).toDouble();
    core::Value v = missing;
    if (k == std::trunc(k) && cursor.seekKey(qint64(k))) {
        v = engine::evaluateOn(cursor, expr);
        if (v.isText())
            v = v.toString().trimmed();
    }
    if (cache)
        cache->m_found.insert(cacheKey, v);
    return v;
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
    const double count = number(t, u"КолПартий"_s);
    const double price = number(t, u"Цена"_s);
    const double discount = number(t, u"СкидкаПроц"_s);
    QStringList parts {linked(t, u"Товары"_s, u"КодТовара"_s)};
    if (count != 0)
        parts << core::ALLTSTR(count) + u" шт."_s;
    if (price != 0)
        parts << core::ALLTSTR(price) + u" р./шт."_s;
    if (discount != 0)
        parts << u"(скидка "_s + core::ALLTSTR(discount) + u"%)"_s;
    if (price != 0 && count != 0)
        parts << u"Итого "_s + core::ALLTSTR(price * count * (100 - discount) / 100, 2) + u" р."_s;
    return joined(parts).trimmed();
}

QString Поставка_Наименование(int)
{
    const QString t = u"Поставка"_s;
    const double count = number(t, u"КолШтукВпартии"_s);
    QStringList parts;
    if (count != 0)
        parts << core::ALLTSTR(count) + u" шт."_s;
    parts << core::ALLTSTR(number(t, u"ЦенаЗакупки"_s)) + u'/'
            + core::ALLTSTR(number(t, u"ЦенаРеализации"_s)) + u" руб."_s;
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
