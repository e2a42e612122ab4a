#pragma once

#include "core/args.h"
#include "core/value.h"
#include "engine/expr/expr.h"

#include <QString>

namespace engine {
class Cursor;
}

namespace shop {

// The row a display text renders ("the row at hand" of a table): the row an
// evaluation over a cursor is reading, else the current row of the cursor
// opened under the table's name in the current data session.
class RowAtHand
{
public:
    // Makes the cursor's current row the row at hand of its table while it lives.
    explicit RowAtHand(const engine::Cursor &cursor);
    ~RowAtHand();
    RowAtHand(const RowAtHand &) = delete;
    RowAtHand &operator=(const RowAtHand &) = delete;
};

// A field of the row at hand of a table; null when the table has no row at hand.
core::Value fieldOf(const QString &table, const QString &field);

// Names of an expression resolved to the fields of a cursor's current row,
// then to the public variables.
class CursorScope : public engine::expr::Scope
{
public:
    explicit CursorScope(const engine::Cursor &cursor) : m_cursor(cursor) { }
    int find(const QString &alias, const QString &name) const override;
    core::Value value(int slot) const override;
    double recno(const QString &alias) const override;
    bool deleted(const QString &alias) const override;

private:
    const engine::Cursor &m_cursor;
    engine::expr::VarsScope m_vars;
};

// Evaluates an expression over the cursor's current row (the row at hand of
// its table meanwhile).
core::Value evaluateOnRow(const engine::Cursor &cursor, const engine::expr::Expr &expr);
core::Value evaluateOnRow(const engine::Cursor &cursor, const QString &expression);

// The text of the row with the given key of a catalogue table (name or row
// number), by the expression or the catalogue's StringEval.
core::Value StringFromTable(const core::Args &args);
core::Value StringFromTable(const core::Value &table, const core::Value &key,
                            const QString &expression = {});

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
