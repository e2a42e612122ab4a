/*
 * Builds the shop's table descriptions once and answers case-blind lookups in them. Small helpers
 * turn short argument lists into field records, build() puts these together table by table, and
 * tables() keeps the result for the rest of the run. table() searches that one vector by table
 * name, and TableDef::field() then searches the found table by field name. Both return pointers
 * into the shared constant data, so callers must not free them.
 */
#include "shop/schema.h"

using namespace Qt::StringLiterals;

namespace shop {

namespace {

// The key has no label and is not marked as required, so a check that goes by the required flag
// passes over it. It has to stand first in a table's list, because TableDef::key() reads
// fields.front().
FieldDef key(const QString &name) { return {name, FieldKind::Key, 0, false, {}, {}}; }

FieldDef link(
    const QString &name, const QString &parent, const QString &label, bool required = true)
{
    // The parent comes before the label in the arguments but after it in FieldDef. Both are
    // strings, so a swap here would still compile. In this dictionary a link bears the name of its
    // parent's key: КодСтраны in Товары is also the key of Страна.
    return {name, FieldKind::Link, 0, required, label, parent};
}

FieldDef field(const QString &name, FieldKind kind, int width, bool required, const QString &label)
{
    // The empty last member is linkTable, which is filled for links only.
    return {name, kind, width, required, label, {}};
}

// Поставщик and Фирма share this list and differ only in the key name, so a change here reaches
// both tables.
std::vector<FieldDef> firmFields(const QString &keyName)
{
    return {key(keyName), field(u"Название"_s, FieldKind::Text, 0, true, u"Название:"_s),
        field(u"Адрес"_s, FieldKind::Text, 0, true, u"Адрес:"_s),
        field(u"Телефон"_s, FieldKind::Chars, 20, true, u"Телефон:"_s),
        field(u"Факс"_s, FieldKind::Chars, 20, true, u"Факс:"_s),
        field(u"ПочтИндекс"_s, FieldKind::Whole, 6, true, u"Почт. индекс:"_s),
        field(u"РасчётнСчёт"_s, FieldKind::Chars, 20, true, u"Расчётн. счёт:"_s)};
}

// Parents are listed before the tables that link to them: Продано comes after Продажа and Товары,
// and Товары after Категория, Страна and Фирма. TableDef is filled by position, so the braces
// after the fields hold the indexes and the last value is the audit flag.
std::vector<TableDef> build()
{
    using K = FieldKind;
    std::vector<TableDef> t;
    t.push_back({u"Категория"_s, u"Kateg_t"_s,
        {key(u"КодКатегор"_s), field(u"Название"_s, K::Text, 0, true, u"Название:"_s)},
        {{u"Название"_s, u"Название"_s}}, true});
    t.push_back({u"Страна"_s, u"Strana_p"_s,
        {key(u"КодСтраны"_s), field(u"Страна"_s, K::Text, 0, true, u"Страна:"_s)}, {}, true});
    t.push_back({u"Поставщик"_s, u"Firma_p"_s, firmFields(u"КодПоставщ"_s), {}, true});
    t.push_back({u"Фирма"_s, u"Firma_i"_s, firmFields(u"КодФирмы"_s), {}, true});
    t.push_back({u"Клиенты"_s, u"Klienty"_s,
        {key(u"КодКлиента"_s), field(u"ФИО"_s, K::Text, 0, true, u"Фио:"_s),
            field(u"Телефон"_s, K::Chars, 20, false, u"Телефон:"_s),
            field(u"Организация"_s, K::Text, 0, true, u"Организация:"_s),
            field(u"Адрес"_s, K::Text, 0, true, u"Адрес:"_s)},
        {}, true});
    // The only table with the audit flag off. Телефон, Пароль, ТипОпера and ДатаУвольн may stay
    // empty; the remaining fields after the key must be filled.
    t.push_back({u"Сотрудники"_s, u"Sotrud"_s,
        {key(u"КодСотрудн"_s), field(u"ФИО"_s, K::Text, 0, true, u"Фио:"_s),
            field(u"Должность"_s, K::Text, 0, true, u"Должность:"_s),
            field(u"Оклад"_s, K::Money, 12, true, u"Оклад:"_s),
            field(u"Телефон"_s, K::Chars, 20, false, u"Телефон:"_s),
            field(u"ДатаПриёма"_s, K::Date, 0, true, u"Дата приёма:"_s),
            field(u"ДатаРождение"_s, K::Date, 0, true, u"Дата рождения"_s),
            field(u"СерияПаспорта"_s, K::Chars, 15, true, u"Серияпаспорта:"_s),
            field(u"НомерПаспорта"_s, K::Chars, 20, true, u"Номерпаспорта:"_s),
            field(u"ИНН"_s, K::Chars, 11, true, u"Инн:"_s),
            field(u"Пароль"_s, K::Whole, 10, false, u"Пароль:"_s),
            field(u"ТипОпера"_s, K::Whole, 1, false, u"Ур. доступа"_s),
            field(u"ДатаУвольн"_s, K::Date, 0, false, u"Дата увольнения"_s)},
        {{u"ФИО"_s, u"ФИО"_s}}, false});
    t.push_back({u"Товары"_s, u"Tovary"_s,
        {key(u"КодТовара"_s), field(u"Название"_s, K::Text, 0, true, u"Название:"_s),
            link(u"КодКатегор"_s, u"Категория"_s, u"Категория"_s),
            link(u"КодСтраны"_s, u"Страна"_s, u"Страна"_s),
            link(u"КодФирмы"_s, u"Фирма"_s, u"Фирма"_s),
            field(u"ДатаИзг"_s, K::Date, 0, true, u"Дата изг:"_s)},
        {}, true});
    t.push_back({u"Продажа"_s, u"Prodaga"_s,
        {key(u"КодПродажи"_s), link(u"КодСотрудн"_s, u"Сотрудники"_s, u"Сотрудник"_s),
            link(u"КодКлиента"_s, u"Клиенты"_s, u"Клиент"_s),
            field(u"Дата"_s, K::Date, 0, true, u"Дата документа продажи (накладной)"_s)},
        {}, true});
    // The index is on the link to Продажа, not on the table's own key. Its tag is in lower case
    // while its field is spelled as in the list, so an exact comparison of the two fails.
    t.push_back({u"Продано"_s, u"Prodano"_s,
        {key(u"КодПродано"_s), link(u"КодПродажи"_s, u"Продажа"_s, u"Продажа:"_s),
            link(u"КодТовара"_s, u"Товары"_s, u"Товар:"_s),
            field(u"КолПартий"_s, K::Whole, 10, true, u"Количество:"_s),
            field(u"Цена"_s, K::Money, 12, true, u"Цена за шт.:"_s),
            field(u"СкидкаПроц"_s, K::Money, 6, false, u"Скидка %:"_s)},
        {{u"кодпродажи"_s, u"КодПродажи"_s}}, true});
    t.push_back({u"Закупка"_s, u"Zakupka"_s,
        {key(u"КодЗакупки"_s), link(u"КодСотрудн"_s, u"Сотрудники"_s, u"Сотрудник"_s),
            link(u"КодПоставщ"_s, u"Поставщик"_s, u"Поставщик"_s),
            field(u"Дата"_s, K::Date, 0, true, u"Дата закупки партии товаров"_s)},
        {}, true});
    t.push_back({u"Поставка"_s, u"Postavka"_s,
        {key(u"КодПоставк"_s), link(u"КодЗакупки"_s, u"Закупка"_s, u"Закупка"_s),
            link(u"КодТовара"_s, u"Товары"_s, u"Товар"_s),
            field(u"ЦенаЗакупки"_s, K::Money, 12, true, u"Цена закупки:"_s),
            field(u"ЦенаРеализации"_s, K::Money, 12, true, u"Цена реализации"_s),
            field(u"КолШтукВпартии"_s, K::Whole, 10, true, u"Количество"_s),
            field(u"Описание"_s, K::Chars, 250, false, u"Описание:"_s)},
        {{u"кодзакупки"_s, u"КодЗакупки"_s}}, true});
    return t;
}

} // namespace

// Letter case is ignored but spaces are not: "название" finds Название, "название " gives null.
// The audit fields are not in the lists, so asking for ТК_ОПЕР gives null even when audit is set.
const FieldDef *TableDef::field(const QString &n) const
{
    for (const FieldDef &f : fields) {
        if (f.name.compare(n, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

const std::vector<TableDef> &tables()
{
    // Built on the first call and never changed afterwards, which keeps the pointers from table()
    // and field() valid between calls.
    static const std::vector<TableDef> t = build();
    return t;
}

const TableDef *table(const QString &name)
{
    for (const TableDef &t : tables()) {
        // Outer spaces are dropped here, unlike in field(): " товары " finds Товары.
        if (t.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

} // namespace shop
