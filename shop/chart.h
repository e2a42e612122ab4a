#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

#include <vector>

namespace engine {
class Cursor;
}

namespace shop {

// One employee's sum of price × quantity over the chosen lines.
struct EmployeeSum {
    qint64 key = 0; // КодСотрудн; 0 for lines without a header
    QString name; // Сотрудник: the employee's display text, at most 150 characters
    core::Currency sum; // Сумма, before any discount
};

// The employee sums of a selection of sold lines (Продано, or any table
// but Поставка) or supplied lines (Поставка), by the employee of each
// line's header, ordered by name. Lines without a header link or whose
// header is gone count under key 0 with an empty name. Amounts are summed
// exactly.
std::vector<EmployeeSum> СуммыПоСотрудникам(engine::Cursor &lines, const QString &lineTable);

// The query action "Charts": the sums of the selection and their chart
// workbook, titled by the line table's caption + " по сотрудникам магазина".
bool ДиаграммаПоСотрудникам(engine::Cursor &lines, const QString &lineTable);

// Изготовить_XLS_с_диаграммой(alias [, title]): the rows of the open table
// (columns СОТРУДНИК and СУММА, in their order) into a new workbook under
// the title and a header row, with a pie chart of the sums beside them and
// the sheet protected, shown to the user. False when the spreadsheet does
// not start. The current work area is the same afterwards.
core::Value Изготовить_XLS_с_диаграммой(const core::Args &args);
bool Изготовить_XLS_с_диаграммой(const QString &alias, const QString &title = {});
// The same from rows in memory (name and sum).
bool Изготовить_XLS_с_диаграммой(
    const std::vector<std::pair<QString, core::Value>> &rows, const QString &title);

// Registers Изготовить_XLS_с_диаграммой and, with it, the spreadsheet
// routines of the office layer in the expression language (once).
void registerChartFunctions();

} // namespace shop
