#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QHash>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace shop {

// A field of the row at hand of a table (engine::RowAtHand, else the current
// row of the cursor opened under the table's name in the current data
// session); null when the table has no row at hand.
core::Value fieldOf(const QString &table, const QString &field);

// The text of the row with the given key of a catalogue table (name or row
// number), by the expression or the catalogue's StringEval.
core::Value StringFromTable(const core::Args &args);
core::Value StringFromTable(
    const core::Value &table, const core::Value &key, const QString &expression = {});

// While one lives, StringFromTable keeps what it found for each table, key
// and expression, so a list that names the same row many times reads it
// once. For reading a snapshot in which nothing is written meanwhile (the
// refresh of a list); the innermost one counts.
class StringFromTableCache
{
public:
    StringFromTableCache();
    ~StringFromTableCache();
    StringFromTableCache(const StringFromTableCache &) = delete;
    StringFromTableCache &operator=(const StringFromTableCache &) = delete;

    // One reading cursor of a table and its expressions, parsed once.
    struct Reader;

private:
    friend core::Value StringFromTable(const core::Value &, const core::Value &, const QString &);
    // What was found for one table (as named) and expression, by key.
    struct Found {
        QString table;
        QString expression;
        QHash<double, core::Value> rows;
    };
    Found &found(const QString &table, const QString &expression);
    StringFromTableCache *m_outer;
    // A handful of tables: looked through in order.
    std::vector<std::unique_ptr<Found>> m_found;
    std::map<std::pair<const void *, QString>, std::unique_ptr<Reader>> m_readers;
};

// Display texts of the row at hand; the mode's bits: 1 the full name, 4 the
// goods text cut to 100 characters.
QString Сотрудник_Наименование(int mode = 0);
QString Фирма_Наименование(int mode = 0);
QString Поставщик_Наименование(int mode = 0);
QString Клиенты_Наименование(int mode = 0);
QString Товары_Наименование(int mode = 0);
QString Продажа_Наименование(int mode = 0);
QString Продано_Наименование(int mode = 0);
QString Закупка_Наименование(int mode = 0);
QString Поставка_Наименование(int mode = 0);
// The log-in list line of the Сотрудники row at hand; empty for a non-operator.
QString ОператорПрограммы(int mode = 0);

// Registers the display functions, StringFromTable, ФИО and ОператорПрограммы
// in the expression language (once; later calls do nothing).
void registerDisplayFunctions();

} // namespace shop
