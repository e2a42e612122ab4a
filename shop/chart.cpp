/*
 * Adds up sale or supply lines per employee and puts the sums into a spreadsheet with a pie chart.
 * ДиаграммаПоСотрудникам gets the sums from СуммыПоСотрудникам and passes them on as rows of name
 * and sum to the workbook builder. The form that takes a table alias reads such rows from an open
 * table and ends in the same builder, and the form for the expression language goes through it.
 * The builder keeps a fixed order: title, rows, header, chart, protection, hand-over to the user.
 */
#include "shop/chart.h"

#include "office/cells.h"
#include "office/excelapp.h"
#include "office/exceldriver.h"

#include "core/array.h"
#include "core/error.h"
#include "engine/collation.h"
#include "engine/cursor.h"
#include "engine/expr/expr.h"
#include "engine/session.h"
#include "services/beeper.h"
#include "services/notice.h"
#include "shop/catalogue.h"
#include "shop/display.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

struct LineFields {
    QString header;
    QString link;
    QString price;
    QString quantity;
};

// Any name other than Поставка gets the sales fields.
LineFields fieldsOf(const QString &lineTable)
{
    if (lineTable.compare(u"Поставка"_s, Qt::CaseInsensitive) == 0)
        return {u"Закупка"_s, u"КодЗакупки"_s, u"ЦенаЗакупки"_s, u"КолШтукВпартии"_s};
    return {u"Продажа"_s, u"КодПродажи"_s, u"Цена"_s, u"КолПартий"_s};
}

// Price × quantity in ten-thousandths: a price is kept to four decimals
// and a whole quantity multiplies it exactly.
qint64 amount(const core::Value &price, const core::Value &quantity)
{
    const qint64 units = price.isCurrency() ? price.toCurrency().units
                                            : core::Currency::fromDouble(price.toDouble()).units;
    const double q = quantity.toDouble();
    // A price of 12.5 is 125000 units, and a quantity of 3 gives 375000, that is 37.5, without
    // rounding. The limit keeps the cast of the quantity within qint64. A fractional quantity goes
    // through double and is rounded to the nearest unit: 0.5 gives 62500.
    if (q == std::trunc(q) && std::abs(q) < 1e12)
        return units * qint64(q);
    return qint64(std::llround(double(units) * q));
}

core::ArrayRef list(std::initializer_list<core::Value> values)
{
    core::ArrayRef a = core::FwArray::create(int(values.size()), 0);
    int i = 1;
    for (const core::Value &v : values)
        a->set(i++, v);
    return a;
}

} // namespace

std::vector<EmployeeSum> СуммыПоСотрудникам(engine::Cursor &lines, const QString &lineTable)
{
    FW_FRAME("СуммыПоСотрудникам");
    // The lookups below name a table but no session, so the session of the lines is put in scope
    // for them.
    engine::SessionScope scope(lines.session());
    const LineFields f = fieldsOf(lineTable);
    // The link field of the pair (header, lines) in the catalogue.
    const int pair = catalogueRow(core::Value(f.header), core::Value(lineTable));
    // Продажа with Продано finds row 10 and its КодПродажи; without a catalogued pair the name
    // from fieldsOf serves.
    const QString catalogued = pair ? catalogueText(pair, u"2UnField"_s) : QString();
    const QString link = catalogued.isEmpty() ? f.link : catalogued;
    const int linkAt = lines.fieldIndex(link);
    const int priceAt = lines.fieldIndex(f.price);
    const int quantityAt = lines.fieldIndex(f.quantity);

    QHash<qint64, qint64> employeeOfHeader;
    QHash<qint64, QString> nameOf;
    QHash<qint64, qint64> sums;
    std::vector<qint64> order;
    // The pass below moves the cursor, so its key is kept and goKey returns to it afterwards; a
    // key of 0 means there is nothing to return to.
    const qint64 keep = lines.key();
    for (bool more = lines.goTop(); more && !lines.eof(); more = lines.skip(1)) {
        qint64 employee = 0;
        const core::Value linkValue = linkAt >= 0 ? lines.value(linkAt) : core::Value();
        if (!linkValue.isNull() && !linkValue.isEmpty()) {
            const qint64 header = qint64(linkValue.toDouble());
            // Lines of one header share a single lookup. A header that yields no numeric employee
            // is remembered too, as 0, and is not looked up again.
            const auto it = employeeOfHeader.constFind(header);
            if (it != employeeOfHeader.constEnd()) {
                employee = *it;
            } else {
                const core::Value k =
                    StringFromTable(core::Value(f.header), linkValue, u"КодСотрудн"_s);
                employee = k.isNumeric() ? qint64(k.toDouble()) : 0;
                employeeOfHeader.insert(header, employee);
            }
        }
        // nameOf doubles as the set of employees already met, so each one enters order once and
        // has its name read once. Key 0 gets its empty name without a lookup.
        if (!nameOf.contains(employee)) {
            nameOf.insert(employee,
                employee == 0 ? QString()
                              : StringFromTable(core::Value(u"Сотрудники"_s), core::Value(employee))
                                    .toString()
                                    .left(150));
            order.push_back(employee);
        }
        sums[employee] += amount(priceAt >= 0 ? lines.value(priceAt) : core::Value(),
            quantityAt >= 0 ? lines.value(quantityAt) : core::Value());
    }
    if (keep)
        lines.goKey(keep);
    std::vector<EmployeeSum> out;
    out.reserve(order.size());
    for (qint64 k : order)
        out.push_back({k, nameOf.value(k), core::Currency {sums.value(k)}});
    // Equal names are parted by key, so two employees of the same name stay separate entries and
    // their order does not depend on the order of the lines.
    std::stable_sort(out.begin(), out.end(), [](const EmployeeSum &a, const EmployeeSum &b) {
        const int c = engine::compareRussian(a.name, b.name);
        return c != 0 ? c < 0 : a.key < b.key;
    });
    return out;
}

bool ДиаграммаПоСотрудникам(engine::Cursor &lines, const QString &lineTable)
{
    FW_FRAME("ДиаграммаПоСотрудникам");
    const std::vector<EmployeeSum> sums = СуммыПоСотрудникам(lines, lineTable);
    std::vector<std::pair<QString, core::Value>> rows;
    rows.reserve(sums.size());
    for (const EmployeeSum &s : sums)
        rows.emplace_back(s.name, core::Value(s.sum));
    const int row = catalogueRow(core::Value(lineTable));
    const QString caption = row ? catalogueText(row, u"Caption"_s) : lineTable;
    return Изготовить_XLS_с_диаграммой(rows, caption + u" по сотрудникам магазина"_s);
}

// The result is false only when no application comes back. The results of the automation calls are
// not read, so true does not tell whether the chart was made.
bool Изготовить_XLS_с_диаграммой(
    const std::vector<std::pair<QString, core::Value>> &rows, const QString &title)
{
    FW_FRAME("Изготовить_XLS_с_диаграммой");
    using namespace office;
    services::notice(u"Подготовка документа..."_s);
    engine::AreaGuard area;
    const core::Value app = RPTxlt({u""_s, false, core::Value()});
    ExcelApplication *excel = ExcelApplication::of(app);
    if (!excel)
        return false;

    const bool titled = !title.trimmed().isEmpty();
    if (titled)
        oCellsLine({app, 1, 1, list({title}), u"FontBold\rAutoSize\rBorderWidth=2"_s});
    // With a title the header is row 2 and the data start in row 3; without one they are rows 1
    // and 2. The loop leaves the header row free to be filled later.
    const int header = titled ? 2 : 1;
    int row = header;
    // The timer is invalid until its first start, which makes the first name show at once.
    QElapsedTimer shown;
    for (const auto &[name, sum] : rows) {
        ++row;
        const QString trimmed = name.trimmed();
        // The name of the row at hand, as often as the eye can follow.
        if (!shown.isValid() || shown.elapsed() >= 100) {
            services::notice(trimmed.left(250));
            shown.start();
        }
        oCellsLine({app, row, 1, trimmed, sum});
    }
    oCellsLine({app, 0, 0, list({u""_s}), u"BorderWidth=1"_s});
    // The header goes in after the rows, so that fitting the widths sees them.
    oCellsLine({app, header, 1, list({u"Сотрудник"_s, u"Сумма"_s}),
        u"Alignment=Center\rFontBold\rAutoSize\rBorderWidth=3\rAutoFilter\rPrintTitleRows"_s});

    // Without rows, row still equals header and the range would end above its start, so one empty
    // line is taken: A3:B3 under a title. Five rows under a title give A3:B7.
    const int last = std::max(row, header + 1);
    automation(excel, [&] {
        return excel->range(u"A"_s + QString::number(header + 1) + u":B"_s + QString::number(last))
            .select();
    });
    xl::Chart *chart = nullptr;
    // If no chart is made the pointer stays null and the block below is skipped, while the sheet
    // is still protected and handed over.
    automation(excel, [&] { return (chart = excel->addChart()) != nullptr; });
    if (chart) {
        chart->type = xl::xlPie;
        xl::Workbook *book = excel->activeWorkbook();
        xl::Worksheet *first = book ? &book->sheet(1) : nullptr;
        automation(excel, [&] {
            if (!first)
                return excel->fail(u"Нет листа для диаграммы"_s);
            // The source is the names in column 1 and the sums in column 2, without the header
            // row. The chart is placed on the first sheet only if this source was accepted.
            const office::Range source(excel, first, {header + 1, 1, last, 2});
            return excel->setSourceData(chart, source, xl::xlColumns)
                && excel->locateChart(chart, xl::xlLocationAsObject, first->name());
        });
    }
    automation(excel, [&] { return excel->selectWorksheet(1); });
    // Protection comes after the cell and chart changes, because a protected sheet refuses such
    // edits.
    automation(excel, [&] { return excel->protect({}, true, true, true); });
    services::beep(1);
    RPTxlt({app, true, 0});
    return true;
}

bool Изготовить_XLS_с_диаграммой(const QString &alias, const QString &title)
{
    engine::Session &s = engine::currentSession();
    engine::Cursor *c = s.cursor(alias);
    if (!c) {
        core::fail(u"Не открыта таблица "_s + alias);
        return false;
    }
    const int nameAt = c->fieldIndex(u"СОТРУДНИК"_s);
    const int sumAt = c->fieldIndex(u"СУММА"_s);
    if (nameAt < 0 || sumAt < 0) {
        core::fail(u"В таблице "_s + alias + u" нет полей СОТРУДНИК и СУММА"_s);
        return false;
    }
    // All rows are copied to memory, in the cursor's own order, before the builder starts, so the
    // cursor is not read while the spreadsheet is being filled.
    std::vector<std::pair<QString, core::Value>> rows;
    {
        engine::AreaGuard keep(s);
        for (bool more = c->goTop(); more && !c->eof(); more = c->skip(1)) {
            const core::Value name = c->value(nameAt);
            rows.emplace_back(name.isText() ? name.toString() : QString(), c->value(sumAt));
        }
    }
    return Изготовить_XLS_с_диаграммой(rows, title);
}

core::Value Изготовить_XLS_с_диаграммой(const core::Args &args)
{
    const core::Value alias = args.value(0);
    if (!alias.isText()) {
        core::fail(u"Неверный вызов"_s);
        return false;
    }
    const core::Value title = args.value(1);
    // A title that is not text becomes empty, and the builder then writes no title row.
    return Изготовить_XLS_с_диаграммой(
        alias.toString(), title.isText() ? title.toString() : QString());
}

void registerChartFunctions()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    office::registerWorkbookFunctions();
    // The name stands for three overloads, and the lambda picks the one that takes the argument
    // list; 1 and 2 bound the number of arguments.
    engine::expr::addRoutine(u"Изготовить_XLS_с_диаграммой"_s, 1, 2,
        [](const core::Args &args) { return Изготовить_XLS_с_диаграммой(args); });
}

} // namespace shop
