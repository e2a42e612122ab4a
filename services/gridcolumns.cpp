/*
 * Binds a grid's columns to the selected table, formats them by field type and paints rows through
 * dynamic colour expressions. A setup call works in a fixed order: it settles each column's
 * binding, assigns the record source, applies the look by type, and lastly lets a property array
 * override the result. Comments in that array become header tool tips, which one shared handler
 * copies to the grid while the mouse is over a header. The list of excluded property names is
 * state shared by the whole module, and the colour paths need an open cursor and the screen's
 * colour properties.
 */
#include "services/gridcolumns.h"

#include "core/array.h"
#include "core/commalist.h"
#include "core/error.h"
#include "core/numtext.h"
#include "engine/cursor.h"
#include "engine/expr/expr.h"
#include "engine/query.h"
#include "engine/session.h"
#include "runtime/objstore.h"
#include "runtime/screen.h"
#include "services/browsewindow.h"
#include "services/grid.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>

#include <cmath>

using namespace Qt::StringLiterals;

namespace services {

namespace {

// No_CS_hfgwdhfkdhsgsgyedlq: the properties aToGridColumns must not set.
QString &noControlSource()
{
    // One list for the whole process, made on first use. It starts empty, so a direct call of
    // aToGridColumns may set any property.
    static QString names;
    return names;
}

// Swaps in a list of excluded names for the life of the object and puts the former list back on
// destruction. Nested uses therefore unwind correctly, and an early return cannot leave the list
// changed.
class ExcludeWhile
{
public:
    explicit ExcludeWhile(const QString &names)
        : m_old(noControlSource())
    {
        noControlSource() = names;
    }
    ~ExcludeWhile() { noControlSource() = m_old; }
    // A copy would restore the old list a second time, at the wrong moment.
    ExcludeWhile(const ExcludeWhile &) = delete;
    ExcludeWhile &operator=(const ExcludeWhile &) = delete;

private:
    QString m_old;
};

bool isBlank(const core::Value &v) { return v.isNull() || v.isEmpty(); }

// Rounds to the nearest integer, halves away from zero, and prints plain digits for use inside
// expression text. QString::number on the double itself would give 16777215 as "1.67772e+07".
QString whole(double n) { return QString::number(qint64(std::llround(n))); }

// Whether a row's column filter takes the column's name.
bool filterTakes(const core::Value &filter, const QString &column)
{
    // A null, non-text or empty filter takes every column. A leading minus turns the test round:
    // "-Name" takes the columns that LIKEin does not match against "Name".
    if (filter.isNull() || !filter.isText())
        return true;
    QString list = filter.toString().trimmed();
    if (list.isEmpty())
        return true;
    if (list.startsWith(u'-'))
        return !core::LIKEin(list.mid(1), column);
    return core::LIKEin(list, column);
}

// One row of a property array in column order: name, value, filter, comment. The flag hasFilter
// tells an array without a filter column from a row whose filter is null, which MakeGridColumns
// treats differently.
struct PropRow {
    QString name;
    core::Value value;
    core::Value filter;
    core::Value comment;
    bool hasFilter = false;
};

// The rows of a property array.
std::vector<PropRow> rowsOf(const core::ArrayRef &a)
{
    std::vector<PropRow> out;
    if (!a || a->isEmptyArray())
        return out;
    // A plain list of names is shorthand for switching each named property on, so every row gets
    // the value true and no filter.
    if (!a->isTwoDimensional() || a->columns() == 1) {
        for (int r = 1; r <= a->rows(); ++r)
            out.push_back({a->at(r, 1).toString().trimmed(), core::Value(true), {}, {}, false});
        return out;
    }
    for (int r = 1; r <= a->rows(); ++r) {
        PropRow p;
        p.name = a->at(r, 1).toString().trimmed();
        p.value = a->at(r, 2);
        if (a->columns() >= 3) {
            p.filter = a->at(r, 3);
            p.hasFilter = true;
        }
        if (a->columns() >= 4)
            p.comment = a->at(r, 4);
        out.push_back(std::move(p));
    }
    return out;
}

// Comparing the kinds first makes a value of another kind count as different, whatever operator==
// would say of the pair.
bool sameValue(const core::Value &a, const core::Value &b)
{
    return a.kind() == b.kind() && a == b;
}

engine::Cursor *gridCursor(Grid *grid) { return grid->recordCursor(); }

bool hasRowColour()
{
    runtime::Screen *s = runtime::screen();
    return s && s->property("GridRowColor").isValid();
}

// Dereferences the screen without a check, as colColour does, so hasRowColour must have returned
// true before either is called.
int rowColour() { return rgbNumber(runtime::screen()->property("GridRowColor").value<QColor>()); }

int colColour() { return rgbNumber(runtime::screen()->property("GridColColor").value<QColor>()); }

// The colour forms need an open record source and the main window's colours.
bool colourReady(Grid *grid)
{
    // The cursor is tested first, so a grid without one reports that and not the absent colour.
    // Text modes pass through here too, and so need GridRowColor although their expression does
    // not use it.
    if (!gridCursor(grid)) {
        core::fail(u"Обращение к пустому курсору в "_s + grid->objectName());
        return false;
    }
    if (!hasRowColour()) {
        core::fail(u"_SCREEN.GridRowColor отсутствует"_s);
        return false;
    }
    return true;
}

// Builds the colour as the grid's back colour XORed with the caller's expression, so a result of 0
// leaves the colour alone. With BackColor 16777215 and mode "255" the text is
// "BITXOR(16777215,255)", which gives 16776960. The back colour is copied in as a number, so a
// later change to it needs a new call.
QString xorExpression(Grid *grid, const QString &mode)
{
    return u"BITXOR("_s + whole(grid->property(u"BackColor"_s).toDouble()) + u","_s + mode + u")"_s;
}

// Sets the dynamic back colour of the columns; true when any changed.
bool setDynamicBack(const std::vector<GridColumn *> &columns, const QString &expression)
{
    bool changed = false;
    for (GridColumn *c : columns) {
        // Writing only a differing expression lets callers skip the refresh when nothing has
        // changed.
        if (c->property(u"DynamicBackColor"_s).toString() != expression) {
            c->setProperty(u"DynamicBackColor"_s, expression);
            changed = true;
        }
    }
    return changed;
}

// Paints the current record by writing its number into the expression: on record 5 it reads
// "IIF(RECNO()=5,row colour,back colour)". The number is fixed at the time of the call, so the
// colouring has to be asked for again once the record pointer moves.
bool currentRowColouring(Grid *grid, const std::vector<GridColumn *> &columns)
{
    if (!colourReady(grid))
        return false;
    engine::Cursor *c = gridCursor(grid);
    engine::AreaGuard guard(grid->session());
    const QString expression = u"IIF(RECNO()="_s + QString::number(c->recNo()) + u","_s
        + whole(rowColour()) + u","_s + whole(grid->property(u"BackColor"_s).toDouble()) + u")"_s;
    setDynamicBack(columns, expression);
    const bool cells = grid->property(u"AllowCellSelection"_s).toBool();
    const bool highlight = grid->property(u"HighlightStyle"_s).toInt() != 0;
    // The highlight has a single fore colour for the row, so the first column's dynamic expression
    // is evaluated on the current record and stands for all columns. Without such an expression
    // HighlightForeColor stays as it was.
    if ((!cells || highlight) && !grid->columns().empty()) {
        const QString fore = grid->columns().front()->property(u"DynamicForeColor"_s).toString();
        if (!fore.trimmed().isEmpty()) {
            const engine::SessionScope scope(grid->session());
            grid->setProperty(u"HighlightForeColor"_s, engine::evaluateOn(*c, fore));
        }
    }
    grid->refresh();
    return true;
}

// The step text of a type rule: "@" makes the next character a command
// that takes the characters collected since the last command.
void runSteps(GridColumn *column, const QString &steps)
{
    // Traced on "@N 2@A 'ZK'@F 'Z'@f": N binds the column to its own name, A takes 2 as the
    // alignment, F takes ZK as the format of an editable column, and f takes Z for a read-only
    // one.
    QString collected;
    const bool editable = column->isEditable();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QChar ch = steps.at(i);
        // Spaces are dropped everywhere, inside quotes as well, so an argument cannot contain one.
        if (ch == u' ')
            continue;
        // An "@" at the very end has no command after it and is collected as ordinary text.
        // Whatever is still collected when the loop ends is discarded.
        if (ch != u'@' || i + 1 >= steps.size()) {
            collected += ch;
            continue;
        }
        const QChar command = steps.at(++i);
        QString arg = collected;
        // Cleared before the command is examined, so an argument that is not used, such as that of
        // F on a read-only column, cannot run on into the next command.
        collected.clear();
        if (arg.size() >= 2 && (arg.front() == u'\'' || arg.front() == u'"'))
            arg = arg.mid(1, arg.size() - 2);
        if (command == u'A')
            column->setProperty(u"Alignment"_s, arg.toDouble());
        else if (command == u'N')
            column->setProperty(u"ControlSource"_s, column->objectName());
        else if (command == u'F' && editable && column->hasProperty(u"Format"_s))
            column->setProperty(u"Format"_s, arg);
        else if (command == u'f' && !editable && column->hasProperty(u"Format"_s))
            column->setProperty(u"Format"_s, arg);
    }
}

// The flag lines of a column.
void runFlags(GridColumn *column, const QString &flagLines)
{
    // Brings all three line break styles down to one, so that a CR LF pair does not split into two
    // lines.
    const QStringList lines =
        QString(flagLines).replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // Tested ahead of the single-word rule because this flag itself contains a space and would
        // otherwise be reported as an error.
        if (line.startsWith(u"Конечный BC"_s, Qt::CaseInsensitive)) {
            GridCellControl *ctl = column->currentControl();
            if (ctl && ctl->isTextBox() && hasRowColour()) {
                ctl->setProperty(u"BackColor"_s, colColour());
                ctl->setProperty(u"DisabledBackColor"_s, colColour());
                // The disabled colours repeat the enabled ones, so a disabled text box looks the
                // same as an enabled one.
                ctl->setProperty(u"DisabledForeColor"_s, ctl->property(u"ForeColor"_s));
            }
        } else if (!line.contains(u' ')) {
            // The case of the first letter is the value: "Resizable" sets the property to true and
            // "resizable" sets it to false. A name the column refuses is reported.
            if (!column->setProperty(line, line.front().isUpper()))
                core::fail(u"Ошибочная микрокоманда "_s + line);
        } else {
            core::fail(u"Ошибочная микрокоманда "_s + line);
        }
    }
}

} // namespace

QString expandPropertyName(const QString &name)
{
    QString n = name.trimmed();
    // Every occurrence is replaced, so "^*Bold" becomes DynamicFontBold and ")Source" becomes
    // ControlSource. No replacement text contains one of the marks, so the order of the four steps
    // does not matter and a full name passes through unchanged.
    n.replace(u'^', u"Dynamic"_s);
    n.replace(u'*', u"Font"_s);
    n.replace(u'(', u"Color"_s);
    n.replace(u')', u"Control"_s);
    return n;
}

QString AToGridColumns_комментарий_свойство(const QString &line, const QString &property, int mode)
{
    // The separator needs its surrounding spaces, so a hyphenated word stays whole. A line without
    // two filled parts is all meaning, and its subject is then derived from the property:
    // DynamicFontBold gives "жирным", while a property outside the table gives an empty subject.
    const QStringList parts = line.split(u" - "_s);
    QString subject;
    QString meaning;
    if (parts.size() >= 2 && !parts[0].trimmed().isEmpty() && !parts[1].trimmed().isEmpty()) {
        subject = parts[0].trimmed();
        meaning = parts[1].trimmed();
    } else {
        meaning = line.trimmed();
        static const std::pair<const char16_t *, const char16_t *> defaults[] = {
            {u"DynamicFontBold", u"жирным"}, {u"DynamicFontItalic", u"курсивом"},
            {u"DynamicFontSize", u"крупным"}, {u"DynamicFontStrikeThru", u"зачеркнутым"},
            {u"DynamicFontUnderLine", u"подчеркнутым"}};
        const QString p = property.trimmed();
        for (const auto &[prop, word] : defaults) {
            if (p.startsWith(QString::fromUtf16(prop), Qt::CaseInsensitive)) {
                subject = QString::fromUtf16(word);
                break;
            }
        }
    }
    return mode == 1 ? subject : meaning;
}

// Applies the rows to each column in array order, so a later row can override an earlier one and
// both are counted as changes. Notes for the tool tips are gathered in the same pass and merged
// afterwards, column by column.
int aToGridColumns(const core::ArrayRef &props, Grid *grid)
{
    FW_FRAME("aToGridColumns");
    if (!grid)
        return 0;
    const std::vector<PropRow> rows = rowsOf(props);
    const QStringList excluded = noControlSource().split(u',', Qt::SkipEmptyParts);
    const auto isExcluded = [&excluded](const QString &p) {
        for (const QString &e : excluded) {
            if (e.trimmed().compare(p, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    struct Note {
        QString property;
        QString comment;
    };
    int changes = 0;
    std::vector<std::pair<GridColumn *, std::vector<Note>>> notes;
    const bool withComments = props && props->isTwoDimensional() && props->columns() >= 4;
    for (GridColumn *column : grid->columns()) {
        std::vector<Note> mine;
        for (const PropRow &row : rows) {
            if (row.hasFilter && !filterTakes(row.filter, column->objectName()))
                continue;
            const QString property = expandPropertyName(row.name);
            // An excluded name or a null value stops the assignment alone; the row goes on to the
            // comment test below. This keeps the note of a ControlSource row when MakeGridColumns
            // has excluded that property.
            if (!isExcluded(property) && !row.value.isNull()) {
                if (!column->hasProperty(property)) {
                    core::fail(
                        u"Нет свойства "_s + property + u" у колонки "_s + column->objectName());
                } else if (!sameValue(column->property(property), row.value)) {
                    column->setProperty(property, row.value);
                    ++changes;
                }
            }
            // The note is kept even if the property already had the value, so a repeated call
            // builds the same tool tip again. A blank value means the effect is not in use and
            // drops the note.
            if (withComments && !isBlank(row.comment) && !isBlank(row.value))
                mine.push_back({property, row.comment.toString()});
        }
        // Columns without notes stay out of the list, so their header tool tips are left
        // untouched.
        if (!mine.empty())
            notes.emplace_back(column, std::move(mine));
    }

    gHeader_handler *handler = notes.empty() ? nullptr : gHeader_handler::instance();
    for (auto &[column, list] : notes) {
        struct Line {
            QString subject;
            QString meaning;
            bool used = false;
        };
        std::vector<Line> lines;
        for (const Note &n : list) {
            const QStringList parts =
                QString(n.comment).replace(u"\r\n"_s, u"\r"_s).replace(u'\n', u'\r').split(u'\r');
            for (const QString &l : parts) {
                if (l.trimmed().isEmpty())
                    continue;
                lines.push_back({AToGridColumns_комментарий_свойство(l, n.property, 1),
                    AToGridColumns_комментарий_свойство(l, n.property, 2)});
            }
        }
        QStringList out;
        // Lines with the same meaning are merged into the first of them by joining their subjects.
        // "жирным - X" and "курсивом - X" come out as "жирным,курсивом - X", and the used mark
        // keeps the second from being printed again.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].used)
                continue;
            QString subject = lines[i].subject;
            for (std::size_t j = i + 1; j < lines.size(); ++j) {
                if (!lines[j].used && lines[j].meaning == lines[i].meaning) {
                    if (!lines[j].subject.isEmpty())
                        subject += (subject.isEmpty() ? QString() : u","_s) + lines[j].subject;
                    lines[j].used = true;
                }
            }
            const QString &meaning = lines[i].meaning;
            // The dash is written only between two filled parts; otherwise the one that is present
            // stands alone.
            out << (subject.isEmpty() || meaning.isEmpty() ? subject + meaning
                                                           : subject + u" - "_s + meaning);
        }
        const QString text = out.join(u'\r');
        GridHeader *header = column->header();
        header->setProperty(u"ToolTipText"_s, text);
        if (!text.isEmpty()) {
            // The unique connection matters when the array is applied again: with two connections
            // gMouseEnter would run twice, and the second run would save the header's tip as the
            // grid's old text.
            QObject::connect(header, &GridHeader::mouseEntered, handler,
                &gHeader_handler::gMouseEnter, Qt::UniqueConnection);
            QObject::connect(header, &GridHeader::mouseLeft, handler, &gHeader_handler::gMouseLeave,
                Qt::UniqueConnection);
        }
    }
    return changes;
}

core::Value aToGridColumns(const core::Args &args)
{
    auto *grid = qobject_cast<Grid *>(args.value(1).toQObject());
    if (!args.value(0).isArray() || !grid) {
        core::fail(u"Неверный вызов"_s);
        return 0;
    }
    return aToGridColumns(args[0].toArray(), grid);
}

// Formats one column in steps that can end early: the flags always run, then an explicit binding
// is set and ends the work without any formatting by type. Otherwise the field's type letter
// chooses the format, and a null letter means that no such field was found.
void MakeGridColumns_оформить_колонку(GridColumn *column, const QString &flagLines,
    const QString &binding, QChar type, int width, int decimals)
{
    runFlags(column, flagLines);
    if (!binding.isEmpty()) {
        column->setProperty(u"ControlSource"_s, binding);
        return;
    }
    if (type.isNull()) {
        core::fail(u"Нет поля с именем "_s + column->objectName());
        engine::Session &s = column->grid()->session();
        // After reporting the unknown field it browses the selected table under its alias, so the
        // user can look up the field names.
        if (engine::Cursor *c = s.current()) {
            BrowseOptions o;
            o.title = s.area(s.selected()) ? s.area(s.selected())->alias : QString();
            BROWSE(*c, o);
        }
        return;
    }
    GridCellControl *ctl = column->currentControl();
    const QChar t = type.toUpper();
    // A text box shows a memo or logical field as a centred "+" when it is not empty. Other
    // controls, such as a check box, fall through to the last branch and are bound to the field
    // itself.
    if ((t == u'M' || t == u'L') && ctl && ctl->isTextBox()) {
        column->setProperty(
            u"ControlSource"_s, u"IIF(EMPTY("_s + column->objectName() + u"),'','+')"_s);
        column->setProperty(u"Alignment"_s, 2);
        if (column->property(u"InputMask"_s).toString().isEmpty())
            column->setProperty(u"InputMask"_s, u"X"_s);
        return;
    }
    const auto maxLength = [&](int n) {
        // A length of 0 means none was set; any other value is kept.
        if (ctl && ctl->hasProperty(u"MaxLength"_s) && ctl->property(u"MaxLength"_s).toInt() == 0)
            ctl->setProperty(u"MaxLength"_s, n);
    };
    if (t == u'C') {
        runSteps(column, u"@N 'K'@F"_s);
        maxLength(width);
    } else if (t == u'N' || t == u'I') {
        runSteps(column, u"@N 2@A 'ZK'@F 'Z'@f"_s);
        // Derives the limits from the field's size. A numeric field of width 5 without decimals
        // has x = 5 and s = 0, so a is 99999 and b is 9999, which has one digit less and leaves
        // room for the minus sign. An integer field counts as 9 digits, and wider numeric fields
        // are cut to 12.
        const int x = t == u'I' ? 9 : std::min(12, width);
        const int s = decimals > 0 ? 1 : 0;
        const double a = std::pow(10.0, x - s) - std::pow(10.0, -decimals);
        const double b = std::pow(10.0, x - 1 - s) - std::pow(10.0, -decimals);
        // The upper limit is written in nines, so its text can serve directly as the input mask. A
        // mask already on the column is kept.
        if (column->property(u"InputMask"_s).toString().isEmpty())
            column->setProperty(
                u"InputMask"_s, core::ALLTSTR(core::Value(a), std::max(decimals, 0)));
        if (ctl && ctl->kind() == GridCellControl::Kind::Spinner) {
            for (const char16_t *p : {u"KeyboardHighValue", u"SpinnerHighValue"}) {
                const QString n = QString::fromUtf16(p);
                // The limits of a spinner are only ever narrowed: a smaller high value or a larger
                // low value set beforehand remains in force.
                ctl->setProperty(n, std::min(a, ctl->property(n).toDouble()));
            }
            for (const char16_t *p : {u"KeyboardLowValue", u"SpinnerLowValue"}) {
                const QString n = QString::fromUtf16(p);
                ctl->setProperty(n, std::max(-b, ctl->property(n).toDouble()));
            }
        } else {
            maxLength(width);
        }
    } else if (t == u'D' || t == u'T') {
        runSteps(column, u"@N 2@A 'KD'@F 'D'@f"_s);
    } else {
        runSteps(column, u"@N"_s);
    }
}

bool MakeGridColumns(
    Grid *grid, const core::Value &mode, const core::ArrayRef &props, const core::Value &backExpr)
{
    FW_FRAME("MakeGridColumns");
    if (!grid) {
        core::fail(u"Неверный вызов"_s);
        return true;
    }
    const std::vector<GridColumn *> &columns = grid->columns();
    // Any mode that is not blank asks for colouring alone and leaves before the binding steps, so
    // the property array and the back colour expression are not read. Text is taken as a XOR
    // expression, and any other value as a request to mark the current row.
    if (!isBlank(mode)) {
        if (mode.isText()) {
            if (!colourReady(grid))
                return false;
            if (setDynamicBack(columns, xorExpression(grid, mode.toString())))
                grid->refresh();
            return true;
        }
        return currentRowColouring(grid, columns);
    }

    bool changed = false;
    // 1. A back colour for all rows.
    if (backExpr.isText() && !backExpr.toString().trimmed().isEmpty())
        changed = setDynamicBack(columns, xorExpression(grid, backExpr.toString())) || changed;
    // 2. The highlight of the current row.
    const bool cells = grid->property(u"AllowCellSelection"_s).toBool();
    if ((!cells || grid->property(u"HighlightStyle"_s).toInt() != 0) && hasRowColour()) {
        grid->setProperty(u"HighlightBackColor"_s, rowColour());
        grid->setProperty(u"HighlightForeColor"_s, grid->property(u"ForeColor"_s));
    }
    // 3. The selected table becomes the record source.
    if (!grid->recordSource().isEmpty())
        core::fail(grid->objectName() + u" заполнен RecordSource="_s + grid->recordSource());
    engine::Session &session = grid->session();
    // Without an open table the setup ends here with false, although the colours set above remain.
    engine::Cursor *table = session.isOpen() ? session.current() : nullptr;
    if (!table) {
        core::fail(grid->objectName() + u" нет текущего алиаса"_s);
        return false;
    }
    const QString alias = session.area(session.selected())->alias;

    // 4, 5. The binding of each column.
    const std::vector<PropRow> rows = rowsOf(props);
    struct Binding {
        QString source;
        int field = -1;
    };
    // All bindings are settled before the record source is assigned, so the control sources read
    // here are those the columns came with.
    std::vector<Binding> bindings;
    for (GridColumn *column : columns) {
        Binding b;
        b.source = column->controlSource();
        for (const PropRow &row : rows) {
            const QString p = row.name.trimmed();
            if (p.compare(u"ControlSource"_s, Qt::CaseInsensitive) != 0
                && p.compare(u")Source"_s, Qt::CaseInsensitive) != 0)
                continue;
            // A null filter disables the row for binding, although filterTakes would accept it.
            if (row.hasFilter && row.filter.isNull())
                continue;
            // A row without a filter binds the column to its own name, ignoring the row's value,
            // and the search goes on. A later row whose filter names the column then replaces this
            // and ends the search, so the first specific row wins over general ones.
            if (!row.hasFilter
                || (row.filter.isText() && row.filter.toString().trimmed().isEmpty())) {
                b.source = column->objectName();
                continue;
            }
            if (filterTakes(row.filter, column->objectName())) {
                b.source = row.value.toString();
                break;
            }
        }
        // With no binding from the column or the array, the column's name is looked up as a field.
        // The source is cleared so that one made of spaces counts as empty when the look is
        // applied.
        if (b.source.trimmed().isEmpty()) {
            b.source.clear();
            b.field = table->fieldIndex(column->objectName());
            if (b.field < 0)
                core::fail(
                    u"Колонка "_s + grid->objectName() + u": нет поля "_s + column->objectName());
        }
        bindings.push_back(b);
    }

    // 6. The record source.
    grid->PropertyBag::setProperty(u"RecordSource"_s, alias);

    // 7. The look of each column.
    const QString flags = u"resizable\rmovable"_s
        + (mode.isNumeric() && mode.toDouble() == 0 ? u"\rКонечный BC"_s : QString());
    // Runs parallel to the bindings, which hold one entry per column in the same order. A column
    // with neither source nor field is passed on without a type letter, which leads to the error
    // branch.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Binding &b = bindings[i];
        if (!b.source.isEmpty()) {
            MakeGridColumns_оформить_колонку(columns[i], flags, b.source);
        } else if (b.field >= 0) {
            const engine::Field &f = table->table().field(b.field);
            MakeGridColumns_оформить_колонку(
                columns[i], flags, {}, f.typeLetter(), f.width, f.decimals);
        } else {
            MakeGridColumns_оформить_колонку(columns[i], flags, {});
        }
    }

    // 8. The property array.
    if (props) {
        // The bindings are already in place, so the ControlSource rows must not be applied again
        // as plain values; that would undo the "+" expression of memo and logical columns, for
        // instance.
        const ExcludeWhile exclude(u"ControlSource"_s);
        // The call stands to the left of the "or" so that it runs even when changed is already
        // true.
        changed = aToGridColumns(props, grid) > 0 || changed;
    }
    grid->refresh();
    return changed;
}

// The target may also be a single column, in which case only the colouring is available and the
// array and back expression are not read. An absent or empty mode then marks the current row.
core::Value MakeGridColumns(const core::Args &args)
{
    QObject *target = args.value(0).toQObject();
    const core::Value mode = args.value(1);
    if (auto *grid = qobject_cast<Grid *>(target)) {
        const core::Value back = args.value(3);
        return MakeGridColumns(grid, mode, args.value(2).toArray(), back);
    }
    if (auto *column = qobject_cast<GridColumn *>(target)) {
        Grid *grid = column->grid();
        if (mode.isText() && !mode.toString().isEmpty()) {
            if (!colourReady(grid))
                return false;
            if (setDynamicBack({column}, xorExpression(grid, mode.toString())))
                grid->refresh();
            return true;
        }
        return currentRowColouring(grid, {column});
    }
    core::fail(u"Неверный вызов"_s);
    return true;
}

// gHeader_handler

gHeader_handler::gHeader_handler(QObject *parent)
    : QObject(parent)
{
    setObjectName(QString::fromUtf16(kHeaderHandlerKey));
}

// Looks the handler up by its key and creates it on the first call. Being a child of the
// application object, it outlives the grids it serves, and storing it under the key is what lets
// later calls find it.
gHeader_handler *gHeader_handler::instance()
{
    const QString key = QString::fromUtf16(kHeaderHandlerKey);
    if (auto *h = qobject_cast<gHeader_handler *>(runtime::oEXIST({key}).toQObject()))
        return h;
    auto *h = new gHeader_handler(qApp);
    runtime::oEXIST({key, static_cast<QObject *>(h)});
    return h;
}

void gHeader_handler::gMouseEnter()
{
    // The header that the grid saw the mouse enter, else the one under it.
    GridHeader *h = qobject_cast<GridHeader *>(sender());
    // There is no sender when the slot is called directly and not through a signal, so the mouse
    // position decides.
    if (!h)
        h = GetCursorHeader();
    if (!h)
        return;
    Grid *grid = h->column()->grid();
    // The grid's own text has to be saved before the next line overwrites it, since gMouseLeave
    // restores it from here.
    tooltiptext_old = grid->property(u"ToolTipText"_s).toString();
    grid->setProperty(u"ToolTipText"_s, h->toolTipText());
    header_enter = h;
}

void gHeader_handler::gMouseLeave()
{
    // header_enter is a QPointer and turns null if the header is destroyed while the mouse is over
    // it, so that case passes without touching the grid.
    if (header_enter && !header_enter->toolTipText().isEmpty())
        header_enter->column()->grid()->setProperty(u"ToolTipText"_s, tooltiptext_old);
    header_enter = nullptr;
}

GridHeader *GetCursorHeader(QObject *object)
{
    if (!object) {
        // The header the mouse is over, as the grid under it saw it.
        QWidget *w = QApplication::widgetAt(QCursor::pos());
        // Climbs from the widget under the mouse to the grid that contains it, because the widget
        // found is usually a viewport or a cell control inside the grid. Over the header the
        // section is found by position; elsewhere in the grid its remembered hovered header is
        // returned.
        for (QWidget *p = w; p; p = p->parentWidget()) {
            if (auto *grid = qobject_cast<Grid *>(p)) {
                QHeaderView *h = grid->horizontalHeader();
                const QPoint at = h->viewport()->mapFromGlobal(QCursor::pos());
                if (h->viewport()->rect().contains(at))
                    return grid->headerAt(h->logicalIndexAt(at));
                return grid->hoveredHeader();
            }
        }
        // Reached when no grid lies under the mouse; the first grid that still remembers a hovered
        // header supplies the answer.
        for (QWidget *top : QApplication::allWidgets()) {
            if (auto *grid = qobject_cast<Grid *>(top); grid && grid->hoveredHeader())
                return grid->hoveredHeader();
        }
        return nullptr;
    }
    if (auto *h = qobject_cast<GridHeader *>(object))
        return h;
    if (auto *c = qobject_cast<GridColumn *>(object))
        return c->header();
    return nullptr;
}

core::Value GetCursorHeader(const core::Args &args)
{
    GridHeader *h = GetCursorHeader(args.isEmpty() ? nullptr : args[0].toQObject());
    if (!h && !args.isEmpty() && !args[0].toQObject())
        return {};
    return h ? core::Value(static_cast<QObject *>(h)) : core::Value();
}

// Positions depend on the container: a grid counts its columns, a column counts its header as 1
// and its cell controls from 2, and anything else counts its child widgets in creation or stacking
// order. A null container gives 0.
int OBJINDEX(QObject *container, const QString &name)
{
    if (!container)
        return 0;
    const QString wanted = name.trimmed();
    std::vector<QObject *> controls;
    if (auto *grid = qobject_cast<Grid *>(container)) {
        for (GridColumn *c : grid->columns())
            controls.push_back(c);
    } else if (auto *column = qobject_cast<GridColumn *>(container)) {
        controls.push_back(column->header());
        for (GridCellControl *c : column->controls())
            controls.push_back(c);
    } else {
        for (QObject *child : container->children()) {
            // Layouts, timers and other children that are not widgets take up no number.
            if (child->isWidgetType())
                controls.push_back(child);
        }
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i]->objectName().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i) + 1;
    }
    return 0;
}

core::Value OBJINDEX(const core::Args &args)
{
    return OBJINDEX(args.value(0).toQObject(), args.value(1).toString());
}

} // namespace services
