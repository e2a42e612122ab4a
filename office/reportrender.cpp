/*
 * Turns a report layout and the rows of a cursor into a finished document, then draws that
 * document on a painter, a paged device or a PDF. Building runs in one fixed order: page sizes and
 * fonts, title and headings, rows, totals, heights, page breaks, and last the page bands, which
 * need the page count. Each step fills fields of the document that later steps read, so moving one
 * changes what the others see. Drawing only reads those fields, and it must add up the same
 * distances as the page breaking did, or lines would leave their pages. Evaluation errors are
 * collected by a catcher and asked for after an evaluation, and the first one ends the build with
 * a message naming the place.
 */
#include "office/reportrender.h"

#include "core/literal.h"
#include "core/numtext.h"
#include "core/vars.h"
#include "core/wholefile.h"
#include "engine/cursor.h"
#include "engine/query.h"
#include "office/reporterrors.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <cmath>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace office {

namespace {

using engine::expr::Evaluator;
using engine::expr::Expr;
using engine::expr::Value;

// Layout sizes come in millimetres and points and are turned into dots once: 1200 / 25.4 is about
// 47.24 dots a millimetre, and 1200 / 72 about 16.67 dots a point.
constexpr double kDotsPerMm = ReportDocument::kDpi / 25.4;
constexpr double kDotsPerPoint = ReportDocument::kDpi / 72.0;

// The names a report gives its expressions besides the fields and the
// public variables: the page number and count in the page header and
// footer, the count of report lines, and the caller's filter text, which
// reads as empty text when the caller left none.
class ReportNames : public engine::expr::Scope
{
public:
    // Both page fields stay 0 until bands() sets them, so a title, heading, cell or total label
    // that asks for them gets 0.
    int page = 0;
    int pages = 0;
    // Raised after a line is complete: while the third line is evaluated it is 2. The title and
    // headings see 0, the total label and the bands see the final count.
    qint64 rows = 0;

    // Gives the slot that value() takes, or -1 when the name is not one of these. Only a bare name
    // or the alias M, in either case, can match.
    int find(const QString &alias, const QString &name) const override
    {
        if (!alias.isEmpty() && alias.compare(u"M"_s, Qt::CaseInsensitive) != 0)
            return -1;
        // The position in this array is the slot number, so its order has to agree with the switch
        // in value() and its length with the loop below.
        static const QString names[] = {
            u"НомерСтраницы"_s, u"ВсегоСтраниц"_s, u"ЧислоСтрок"_s, u"ЗаголовокРепорта"_s};
        for (int i = 0; i < 4; ++i)
            if (name.compare(names[i], Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    Value value(int slot) const override
    {
        switch (slot) {
        case 0:
            return double(page);
        case 1:
            return double(pages);
        case 2:
            return double(rows);
        case 3:
            return QString();
        }
        return {};
    }
};

// The size is set in pixels, one pixel being one report dot, so that text measures the same
// whatever the target device. 10 points become lround(166.67) = 167. The lower bound of 1 keeps
// the size valid for Qt, which refuses zero and below.
QFont reportFont(const QString &family, double points, bool bold = false, bool italic = false)
{
    QFont f(family);
    f.setPixelSize(std::max(1, int(std::lround(points * kDotsPerPoint))));
    f.setBold(bold);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Formats through a function of the expression language looked up by name, so a report shows the
// value as that function writes it. When the table has no callable entry, the general conversion
// is used instead.
QString callText(const QString &function, const Value &v)
{
    if (const engine::expr::Function *f = engine::expr::functions().find(function))
        if (f->call)
            return f->call(core::Args {v}).toString();
    return core::VALTOTIP(v, u"C"_s).toString();
}

// A text as the cells show it: line breaks as line breaks, trailing blanks off.
QString cellTextOf(QString text)
{
    // The pair has to be replaced before the single character: "a\r\nb" becomes "a\nb", while the
    // other order would give an empty line between the two.
    if (text.contains(u'\r')) {
        text.replace(u"\r\n"_s, u"\n"_s);
        text.replace(u'\r', u'\n');
    }
    // Trailing line breaks count as blanks here too, so a text that ends in them does not make its
    // row taller.
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    text.truncate(n);
    return text;
}

qint64 pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Exact decimal text of units / 10^decimals.
QString unitsText(qint64 units, int decimals)
{
    // The magnitude is taken in unsigned arithmetic, because the lowest qint64 has no positive
    // counterpart. The remainder is padded with zeros on the left: -5 units with 2 decimals give 0
    // and "05", so "-0.05".
    const bool negative = units < 0;
    const quint64 a = negative ? quint64(0) - quint64(units) : quint64(units);
    const quint64 p = quint64(pow10(decimals));
    QString out = QString::number(a / p);
    if (decimals > 0)
        out += u'.' + QString::number(a % p).rightJustified(decimals, u'0');
    return negative && a != 0 ? u'-' + out : out;
}

// With 5 decimals a value of 1.5 is summed as 150000 units; digits beyond the fifth do not reach
// the total.
constexpr int kFreeDecimals = 5; // totals of columns without a count of decimals

// Wraps a text into lines of width; the layout's height.
double wrapText(QTextLayout &layout, double width, ReportAlign align)
{
    // Both measure() and paintCell() break lines through this function. With the same text, font
    // and width they get the same lines, so the height reserved for a row fits what is drawn. A
    // word wider than the line is broken inside.
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    opt.setAlignment(align == ReportAlign::Right
            ? Qt::AlignRight
            : (align == ReportAlign::Centre ? Qt::AlignHCenter : Qt::AlignLeft));
    layout.setTextOption(opt);
    layout.setCacheEnabled(true);
    double y = 0;
    layout.beginLayout();
    // Lines are stacked by hand, since QTextLayout leaves placing them to its user. The sum of
    // their heights is the result.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// QTextLayout breaks a line at the Unicode line separator and not at a newline, so the breaks are
// exchanged before layout.
QString layoutText(const QString &text)
{
    QString t = text;
    t.replace(u'\n', QChar::LineSeparator);
    return t;
}

// A value as a message quotes it: texts in quotes, cut when long.
QString shownValue(const Value &v)
{
    const QString t = v.isText() ? core::VALTOTIP(v, u"S"_s).toString() : core::toLiteral(v);
    return t.size() > 80 ? t.left(80) + u'…' : t;
}

} // namespace

// The count of decimals matters for numbers and currency only; other kinds ignore it. Titles,
// headings, labels and bands pass -1 and so get the general number text.
QString reportValueText(const Value &value, int decimals)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Text:
        return cellTextOf(value.toString());
    case Value::Kind::Number:
    case Value::Kind::Currency:
        if (decimals >= 0)
            return core::fixedText(value.toDouble(), decimals);
        return core::ALLTSTR(value);
    case Value::Kind::Date:
        return callText(u"DTOC"_s, value);
    case Value::Kind::DateTime:
        return callText(u"TTOC"_s, value);
    default:
        return core::VALTOTIP(value, u"C"_s).toString();
    }
}

// Evaluates a layout over the rows and fills a document.
class ReportBuilder
{
public:
    // The layout, cursor and document are held by reference and have to outlive the builder. The
    // scopes are chained by address: the row, then the variables together with the report's own
    // names, so one scope serves every expression.
    ReportBuilder(const ReportLayout &layout, engine::Cursor &cursor, ReportDocument &doc)
        : m_layout(layout)
        , m_cursor(cursor)
        , m_doc(doc)
        , m_row(cursor)
        , m_late(&m_vars, &m_names)
        , m_scope(&m_row, &m_late)
    {
    }

    bool run(const ReportClauses &clauses, QString *error);

private:
    // Has to be asked right after an evaluation, before its value is used. The message gets the
    // place in front when one is given.
    bool failed(const QString &where)
    {
        if (!m_catcher.failed())
            return false;
        m_error = where.isEmpty() ? m_catcher.message() : where + u": "_s + m_catcher.message();
        return true;
    }
    // The value of an expression that does not depend on the rows; empty
    // text when the layout has none.
    bool once(const Expr &e, const QString &where, QString *out)
    {
        if (!e.isValid()) {
            out->clear();
            return true;
        }
        const Value v = engine::expr::evaluate(e, &m_scope);
        if (failed(where))
            return false;
        *out = reportValueText(v, -1);
        return true;
    }
    bool rows(const ReportClauses &clauses);
    bool line();
    bool bands();
    // Names a column for messages by its 1-based number and its heading, so the headings must be
    // filled before a row is evaluated. Line breaks in the heading are folded into single spaces.
    QString columnName(std::size_t c) const
    {
        const QString h = m_doc.m_headings[c].text.simplified();
        return u"колонка "_s + QString::number(c + 1)
            + (h.isEmpty() ? QString() : u" «"_s + h + u'»');
    }

    const ReportLayout &m_layout;
    engine::Cursor &m_cursor;
    ReportDocument &m_doc;
    ReportErrorCatcher m_catcher;
    engine::CursorScope m_row;
    engine::expr::VarsScope m_vars;
    ReportNames m_names;
    engine::expr::ChainScope m_late;
    engine::expr::ChainScope m_scope;
    // One evaluator for each column, made once in run() and asked again for each row. They refer
    // to m_scope, which is declared earlier and therefore destroyed later.
    std::vector<std::unique_ptr<Evaluator>> m_values;
    // The sums are whole numbers of units of 10^-m_sumDecimals, one entry for each column, so
    // adding many values gathers no binary rounding error. Ten times 0.10 with 2 decimals is 10 *
    // 10 = 100 units, shown as "1.00".
    std::vector<qint64> m_sums;
    std::vector<int> m_sumDecimals;
    QString m_error;
};

// Evaluates the columns at the cursor's present row and appends one cell for each, left to right.
// The cells of all lines lie in one vector, so line r, column c is found at r * n + c. A failure
// may leave part of a line behind, which does no harm because build() then drops the document.
bool ReportBuilder::line()
{
    const std::size_t n = m_layout.columns.size();
    for (std::size_t c = 0; c < n; ++c) {
        const ReportColumn &col = m_layout.columns[c];
        const Value v = m_values[c]->value();
        if (failed(
                u"Строка отчета "_s + QString::number(m_doc.m_rows + 1) + u", "_s + columnName(c)))
            return false;
        ReportCell cell;
        cell.text = reportValueText(v, col.decimals);
        // Automatic alignment is chosen by the value and not by the column, so numbers and texts
        // in one column may stand on different sides.
        cell.align = col.align != ReportAlign::Auto
            ? col.align
            : (v.isNumeric() ? ReportAlign::Right : ReportAlign::Left);
        // A null adds nothing to the total, while a value that is neither null nor a number ends
        // the build.
        if (col.total && !v.isNull()) {
            const QString where = u"Строка отчета "_s + QString::number(m_doc.m_rows + 1) + u", "_s
                + columnName(c) + u": "_s;
            if (!v.isNumeric()) {
                m_error = where + u"итог считается только по числам, а здесь "_s + shownValue(v);
                return false;
            }
            const int d = m_sumDecimals[c];
            // Rounds first and then scales to units: 12.5 with 2 decimals becomes 1250.
            const double scaled = core::roundDecimal(v.toDouble(), d) * double(pow10(d));
            // The limit lies just under 2^53, about 9.007e15, up to which a double holds each
            // whole number exactly. It also keeps the conversion to qint64 within range.
            if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e15) {
                m_error = where + u"число слишком велико для точного итога"_s;
                return false;
            }
            // Stores the sum and reports whether it wrapped round, so a total that outgrows 64
            // bits becomes an error and not a wrong number.
            if (__builtin_add_overflow(m_sums[c], qint64(std::llround(scaled)), &m_sums[c])) {
                m_error = where + u"итог слишком велик"_s;
                return false;
            }
        }
        m_doc.m_cells.push_back(std::move(cell));
    }
    ++m_doc.m_rows;
    m_names.rows = m_doc.m_rows;
    return true;
}

// Places the cursor as the scope asks, then walks it forward and prints the rows that pass the
// conditions. Ending with no rows is a success.
bool ReportBuilder::rows(const ReportClauses &clauses)
{
    using Scope = ReportClauses::Scope;
    std::unique_ptr<Evaluator> forTest;
    std::unique_ptr<Evaluator> whileTest;
    if (clauses.forCondition.isValid())
        forTest = std::make_unique<Evaluator>(clauses.forCondition, &m_scope);
    if (clauses.whileCondition.isValid())
        whileTest = std::make_unique<Evaluator>(clauses.whileCondition, &m_scope);

    // Negative means no limit. The count is evaluated before the cursor moves, so an expression
    // with fields reads the caller's row.
    qint64 limit = -1;
    if (clauses.scope == Scope::Next || clauses.scope == Scope::Record) {
        const QString word = clauses.scope == Scope::Next ? u"NEXT"_s : u"RECORD"_s;
        const Value n = engine::expr::evaluate(clauses.count, &m_scope);
        if (failed(u"Условие отчета "_s + word))
            return false;
        const double d = n.toDouble();
        // 0 is accepted and, for NEXT, prints nothing; 2.5, a negative number or a text is refused
        // with the value quoted.
        if (!n.isNumeric() || !std::isfinite(d) || d < 0 || d != std::trunc(d)) {
            m_error = u"Условие отчета "_s + word + u": нужно целое число не меньше нуля, а не "_s
                + shownValue(n);
            return false;
        }
        if (clauses.scope == Scope::Record) {
            if (!m_cursor.goRecord(qint64(d)))
                return true; // no such record: nothing to print
            limit = 1;
        } else {
            // A count too large for exact doubles is taken as the largest qint64, which avoids an
            // overflowing conversion and in practice means all rows. NEXT counts from the current
            // row, so the cursor is not sent to the top.
            limit = d > 9.0e15 ? std::numeric_limits<qint64>::max() : qint64(d);
        }
    } else if (!clauses.fromCurrent()) {
        m_cursor.goTop();
    }
    // The result says whether evaluation succeeded; the answer itself goes into holds. Null counts
    // as false, and any other value that is not logical is an error.
    const auto condition = [this](Evaluator &e, const QString &word, bool *holds) {
        const Value v = e.value();
        if (failed(u"Условие отчета "_s + word))
            return false;
        if (!v.isNull() && !v.isLogical()) {
            m_error =
                u"Условие отчета "_s + word + u" должно быть логическим, а дало "_s + shownValue(v);
            return false;
        }
        *holds = v.isLogical() && v.toBool();
        return true;
    };

    const engine::RowAtHand atHand(m_cursor);
    qint64 visited = 0;
    while (!m_cursor.eof() && (limit < 0 || visited < limit)) {
        bool holds = true;
        // WHILE is tested before FOR and ends the walk at its first false row, while a false FOR
        // only leaves the row out.
        if (whileTest) {
            if (!condition(*whileTest, u"WHILE"_s, &holds))
                return false;
            if (!holds)
                break;
        }
        if (forTest && !condition(*forTest, u"FOR"_s, &holds))
            return false;
        if (holds && !line())
            return false;
        // Rows are counted whether printed or not: NEXT 10 with a FOR that holds for three of them
        // prints three lines, not ten.
        ++visited;
        m_cursor.skip(1);
        // Moving the cursor may read data, so an error caught here ends the build under its own
        // place name before the next row is evaluated.
        if (failed(u"Чтение строк"_s))
            return false;
    }
    return true;
}

// Evaluates header and footer texts page by page and therefore runs after paginate(). The page
// breaks do not depend on these texts, since a band has the fixed height of one line. Fields in a
// band read the row at which rows() left the cursor.
bool ReportBuilder::bands()
{
    const int pages = m_doc.pageCount();
    m_names.pages = pages;
    std::array<std::unique_ptr<Evaluator>, 3> header;
    std::array<std::unique_ptr<Evaluator>, 3> footer;
    for (std::size_t i = 0; i < 3; ++i) {
        if (m_layout.header.parts[i].isValid())
            header[i] = std::make_unique<Evaluator>(m_layout.header.parts[i], &m_scope);
        if (m_layout.footer.parts[i].isValid())
            footer[i] = std::make_unique<Evaluator>(m_layout.footer.parts[i], &m_scope);
    }
    // Both lists get an entry for each page even when the layout has no bands, so header() and
    // footer() give empty texts for a valid page.
    m_doc.m_header.assign(std::size_t(pages), {});
    m_doc.m_footer.assign(std::size_t(pages), {});
    for (int p = 0; p < pages; ++p) {
        // Set before the evaluators are asked, as they read the page number through the scope;
        // numbers shown to the reader start at 1.
        m_names.page = p + 1;
        for (std::size_t i = 0; i < 3; ++i) {
            if (header[i]) {
                m_doc.m_header[std::size_t(p)][i] = reportValueText(header[i]->value(), -1);
                if (failed(u"Верх страницы"_s))
                    return false;
            }
            if (footer[i]) {
                m_doc.m_footer[std::size_t(p)][i] = reportValueText(footer[i]->value(), -1);
                if (failed(u"Низ страницы"_s))
                    return false;
            }
        }
    }
    return true;
}

bool ReportBuilder::run(const ReportClauses &clauses, QString *error)
{
    ReportDocument &d = m_doc;
    const auto fail = [&]() {
        if (error)
            *error = m_error;
        return false;
    };
    d.m_name = m_layout.name;
    d.m_landscape = m_layout.landscape;
    // A4 in dots is roughly 9900 by 14000 upright; landscape exchanges the two sides.
    QSizeF paper = QPageSize(QPageSize::A4).size(QPageSize::Inch) * ReportDocument::kDpi;
    if (d.m_landscape)
        paper.transpose();
    d.m_paper = paper;
    d.m_margin = m_layout.margin * kDotsPerMm;
    d.m_padX = 1.2 * kDotsPerMm;
    d.m_padY = 0.5 * kDotsPerMm;
    const QString family = m_layout.fontFamily;
    const double size = m_layout.fontSize;
    d.m_fonts = {reportFont(family, size), reportFont(family, size, true),
        reportFont(family, size * 1.5, true), reportFont(family, size * 1.1, false, true),
        reportFont(family, size * 0.85)};
    d.m_lineHeight = QFontMetricsF(d.m_fonts.body).height();
    d.m_bandHeight = QFontMetricsF(d.m_fonts.band).height();
    const double contentWidth = d.m_paper.width() - 2 * d.m_margin;

    // Column widths: shares of the width between the margins.
    double shares = 0;
    for (const ReportColumn &c : m_layout.columns)
        shares += c.width;
    // The widths in the layout are shares, not lengths: shares 1, 1 and 2 over 8000 dots give
    // 2000, 2000 and 4000.
    for (const ReportColumn &c : m_layout.columns)
        d.m_widths.push_back(contentWidth * c.width / shares);

    // Evaluated before rows() moves the cursor, so fields in the title, subtitle and headings come
    // from the row the caller stood on.
    if (!once(m_layout.title, u"Заголовок"_s, &d.m_title)
        || !once(m_layout.subtitle, u"Подзаголовок"_s, &d.m_subtitle))
        return fail();
    const std::size_t n = m_layout.columns.size();
    for (std::size_t c = 0; c < n; ++c) {
        ReportCell h;
        if (!once(m_layout.columns[c].heading, u"Заголовок колонки "_s + QString::number(c + 1),
                &h.text))
            return fail();
        h.align = ReportAlign::Centre;
        d.m_headings.push_back(std::move(h));
        m_values.push_back(std::make_unique<Evaluator>(m_layout.columns[c].value, &m_scope));
        m_sums.push_back(0);
        m_sumDecimals.push_back(
            m_layout.columns[c].decimals >= 0 ? m_layout.columns[c].decimals : kFreeDecimals);
    }
    if (!rows(clauses))
        return fail();

    // Totals: the sums, and the label in the first column without one.
    bool anyTotal = false;
    for (const ReportColumn &c : m_layout.columns)
        anyTotal = anyTotal || c.total;
    QString label;
    if (m_layout.totalLabel.isValid()) {
        // Evaluated after the rows, so the label can state the final count of report lines.
        if (!once(m_layout.totalLabel, u"ТекстИтога"_s, &label))
            return fail();
    } else if (anyTotal) {
        label = u"Итого:"_s;
    }
    // A label alone is enough for a totals line, even when no column is summed.
    d.m_hasTotals = anyTotal || !label.isEmpty();
    if (d.m_hasTotals) {
        bool labelPlaced = false;
        for (std::size_t c = 0; c < n; ++c) {
            ReportCell t;
            const ReportColumn &col = m_layout.columns[c];
            if (col.total) {
                const int dec = m_sumDecimals[c];
                // A column with a set count of decimals is written from the whole units, so 123456
                // with 2 decimals is "1234.56". A free column goes back to a number, and 150000
                // units become 1.5 without padding zeros.
                t.text = col.decimals >= 0
                    ? unitsText(m_sums[c], dec)
                    : core::ALLTSTR(Value(double(m_sums[c]) / double(pow10(dec))));
                t.align = col.align == ReportAlign::Auto ? ReportAlign::Right : col.align;
            } else if (!labelPlaced) {
                t.text = label;
                t.align = ReportAlign::Left;
                labelPlaced = true;
                // The label takes the room of the columns without a total after it.
                d.m_labelColumn = int(c);
                // Counts the label's own column and the neighbours up to the next total. For
                // columns text, text, sum, text the label starts at 0 and spans 2; the last column
                // keeps an empty cell. Cells under the label stay empty too, so the list has one
                // entry for each column.
                d.m_labelSpan = 1;
                while (c + std::size_t(d.m_labelSpan) < n
                    && !m_layout.columns[c + std::size_t(d.m_labelSpan)].total)
                    ++d.m_labelSpan;
            }
            d.m_totals.push_back(std::move(t));
        }
    }

    // Sizes of everything, then the pages.
    d.m_titleHeight = 0;
    // Measured with the same font, width and flags that paintPage() draws with; the huge height
    // only leaves the text free to wrap. A change in one place has to be made in the other.
    if (!d.m_title.isEmpty())
        d.m_titleHeight = QFontMetricsF(d.m_fonts.title)
                              .boundingRect(QRectF(0, 0, contentWidth, 1e9),
                                  Qt::AlignHCenter | Qt::TextWordWrap, d.m_title)
                              .height();
    if (!d.m_subtitle.isEmpty())
        d.m_subtitleHeight = QFontMetricsF(d.m_fonts.subtitle)
                                 .boundingRect(QRectF(0, 0, contentWidth, 1e9),
                                     Qt::AlignHCenter | Qt::TextWordWrap, d.m_subtitle)
                                 .height();
    d.m_headingHeight = 0;
    for (std::size_t c = 0; c < n; ++c) {
        d.measure(d.m_headings[c], d.m_fonts.bold, QFontMetricsF(d.m_fonts.bold), d.m_widths[c]);
        d.m_headingHeight = std::max<double>(d.m_headingHeight, d.m_headings[c].height);
    }
    d.m_headingHeight += 2 * d.m_padY;
    d.m_rowHeights.resize(std::size_t(d.m_rows));
    const QFontMetricsF bodyMetrics(d.m_fonts.body);
    for (int r = 0; r < d.m_rows; ++r) {
        // A row is at least one body line high, and otherwise as high as its tallest cell, with
        // padding added above and below.
        double h = d.m_lineHeight;
        for (std::size_t c = 0; c < n; ++c) {
            ReportCell &cell = d.m_cells[std::size_t(r) * n + c];
            d.measure(cell, d.m_fonts.body, bodyMetrics, d.m_widths[c]);
            h = std::max<double>(h, cell.height);
        }
        d.m_rowHeights[std::size_t(r)] = float(h + 2 * d.m_padY);
    }
    d.m_totalHeight = 0;
    for (std::size_t c = 0; c < d.m_totals.size(); ++c) {
        // The label is measured over its whole span, so it wraps only when the joined columns are
        // too narrow.
        d.measure(d.m_totals[c], d.m_fonts.bold, QFontMetricsF(d.m_fonts.bold), d.totalWidth(c));
        d.m_totalHeight = std::max<double>(d.m_totalHeight, d.m_totals[c].height);
    }
    d.m_totalHeight += 2 * d.m_padY;
    // Both flags have to be set before paginate(), because bodyTop() and bodyBottom() reserve room
    // for the bands by them.
    d.m_hasHeader = !m_layout.header.isEmpty();
    d.m_hasFooter = !m_layout.footer.isEmpty();
    d.paginate();
    if (!bands())
        return fail();
    return true;
}

std::optional<ReportDocument> ReportDocument::build(const ReportLayout &layout,
    engine::Cursor &cursor, const ReportClauses &clauses, QString *error)
{
    ReportDocument doc;
    ReportBuilder builder(layout, cursor, doc);
    if (!builder.run(clauses, error))
        return std::nullopt;
    return doc;
}

// Decides once how a cell will be drawn. An advance of 0 or more marks a single line and lets
// paintCell() skip the costly layout; -1 marks a text that has to be wrapped.
void ReportDocument::measure(
    ReportCell &cell, const QFont &font, const QFontMetricsF &fm, double width) const
{
    // The padding can use up a very narrow column, so at least one dot is left for the text.
    const double room = std::max(1.0, width - 2 * m_padX);
    if (cell.text.isEmpty()) {
        cell.advance = 0;
        cell.height = float(m_lineHeight);
        return;
    }
    // A text with its own line breaks goes to the layout even when it is narrow.
    if (!cell.text.contains(u'\n')) {
        const double w = fm.horizontalAdvance(cell.text);
        if (w <= room) {
            cell.advance = float(w);
            cell.height = float(fm.height());
            return;
        }
    }
    QTextLayout layout(layoutText(cell.text), font);
    cell.advance = -1;
    cell.height = float(wrapText(layout, room, cell.align));
}

// Only the label's first column gets the joined width; other columns keep their own, including
// those under the label.
double ReportDocument::totalWidth(std::size_t column) const
{
    if (int(column) != m_labelColumn)
        return m_widths[column];
    double w = 0;
    for (int c = m_labelColumn; c < m_labelColumn + m_labelSpan; ++c)
        w += m_widths[std::size_t(c)];
    return w;
}

// Where the title or the table starts: below the margin and, with a header, below its band and a
// gap of 2 mm. bodyBottom() does the same from the lower edge.
double ReportDocument::bodyTop() const
{
    return m_margin + (m_hasHeader ? m_bandHeight + 2 * kDotsPerMm : 0);
}

double ReportDocument::bodyBottom() const
{
    return m_paper.height() - m_margin - (m_hasFooter ? m_bandHeight + 2 * kDotsPerMm : 0);
}

// Splits the rows into pages by adding up heights. With top 100, headings 50, bottom 1000, no
// title and five rows of 300, a third row would end at 1050, so the pages hold rows 0 to 2, 2 to 4
// and 4 to 5, the end not included.
void ReportDocument::paginate()
{
    m_pages.clear();
    const double top = bodyTop();
    const double bottom = bodyBottom();
    // These gaps repeat the steps paintPage() takes below the title and subtitle, and have to
    // change together with them.
    const double titleBlock = (m_titleHeight > 0 ? m_titleHeight + kDotsPerMm : 0)
        + (m_subtitleHeight > 0 ? m_subtitleHeight + kDotsPerMm : 0)
        + (m_titleHeight > 0 || m_subtitleHeight > 0 ? 2 * kDotsPerMm : 0);
    Page page;
    page.title = true;
    double y = top + titleBlock + m_headingHeight;
    int r = 0;
    for (; r < m_rows; ++r) {
        const double h = m_rowHeights[std::size_t(r)];
        // The second test keeps a row on the page it opens even if it is too tall; otherwise an
        // empty page would come before it. Such a row is clipped when drawn.
        if (y + h > bottom && r > page.first) {
            page.last = r;
            m_pages.push_back(page);
            page = Page {};
            page.first = r;
            y = top + m_headingHeight;
        }
        y += h;
    }
    page.last = m_rows;
    if (m_hasTotals) {
        // Totals that do not fit move to a page of their own with an empty row range, unless the
        // present page has no rows, where moving would gain nothing.
        if (y + m_totalHeight > bottom && page.last > page.first) {
            m_pages.push_back(page);
            page = Page {};
            page.first = page.last = m_rows;
        }
        page.totals = true;
    }
    // The last page is added unconditionally, so a report without rows still has one page with its
    // title and headings.
    m_pages.push_back(page);
}

QPageLayout ReportDocument::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4),
        m_landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// The row must be below rowCount() and the column below columnCount().
const QString &ReportDocument::cellText(int row, int column) const
{
    return m_cells[std::size_t(row) * m_widths.size() + std::size_t(column)].text;
}

QStringList ReportDocument::headings() const
{
    QStringList out;
    for (const ReportCell &c : m_headings)
        out << c.text;
    return out;
}

QStringList ReportDocument::totals() const
{
    QStringList out;
    for (const ReportCell &c : m_totals)
        out << c.text;
    return out;
}

// Both numbers are equal on a page without report lines.
std::pair<int, int> ReportDocument::pageRows(int page) const
{
    const Page &p = m_pages[std::size_t(page)];
    return {p.first, p.last};
}

// The painter must already have the given font set, because the single-line branch draws with the
// painter's own font and only the wrapped branch uses the argument.
void ReportDocument::paintCell(QPainter &p, const ReportCell &cell, const QFont &font,
    double ascent, double x, double y, double width) const
{
    if (cell.text.isEmpty())
        return;
    const double room = width - 2 * m_padX;
    if (cell.advance >= 0) {
        // For a point, drawText() takes the baseline, hence the added ascent. A right-aligned text
        // of 200 dots in a cell at 1000 with width 500 and padding 57 starts at 1000 + 500 - 57 -
        // 200 = 1243.
        double left = x + m_padX;
        if (cell.align == ReportAlign::Right)
            left = x + width - m_padX - cell.advance;
        else if (cell.align == ReportAlign::Centre)
            left = x + (width - cell.advance) / 2;
        p.drawText(QPointF(left, y + m_padY + ascent), cell.text);
        return;
    }
    QTextLayout layout(layoutText(cell.text), font);
    wrapText(layout, std::max(1.0, room), cell.align);
    layout.draw(&p, QPointF(x + m_padX, y + m_padY));
}

void ReportDocument::paintPage(QPainter &p, int pageNo, double dpi) const
{
    if (pageNo < 0 || pageNo >= pageCount())
        return;
    const Page &page = m_pages[std::size_t(pageNo)];
    p.save();
    // From here on everything is in report dots. A device of 600 dpi gets a factor of 0.5, and the
    // saved state gives the caller its own scale back at the end.
    p.scale(dpi / kDpi, dpi / kDpi);
    p.setPen(Qt::black);
    const double left = m_margin;
    const double width = m_paper.width() - 2 * m_margin;
    const auto band = [&](const std::array<QString, 3> &texts, double y) {
        p.setFont(m_fonts.band);
        const QRectF r(left, y, width, m_bandHeight);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, texts[0]);
        p.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, texts[1]);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, texts[2]);
    };
    if (m_hasHeader)
        band(m_header[std::size_t(pageNo)], m_margin);
    if (m_hasFooter)
        band(m_footer[std::size_t(pageNo)], m_paper.height() - m_margin - m_bandHeight);

    // From here y takes the same steps as in paginate(): title block, headings, rows, totals.
    double y = bodyTop();
    if (page.title) {
        if (m_titleHeight > 0) {
            p.setFont(m_fonts.title);
            p.drawText(QRectF(left, y, width, m_titleHeight), Qt::AlignHCenter | Qt::TextWordWrap,
                m_title);
            y += m_titleHeight + kDotsPerMm;
        }
        if (m_subtitleHeight > 0) {
            p.setFont(m_fonts.subtitle);
            p.drawText(QRectF(left, y, width, m_subtitleHeight),
                Qt::AlignHCenter | Qt::TextWordWrap, m_subtitle);
            y += m_subtitleHeight + kDotsPerMm;
        }
        if (m_titleHeight > 0 || m_subtitleHeight > 0)
            y += 2 * kDotsPerMm;
    }
    const std::size_t n = m_widths.size();
    const double tableTop = y;
    const double bodyAscent = QFontMetricsF(m_fonts.body).ascent();
    const double boldAscent = QFontMetricsF(m_fonts.bold).ascent();
    QPen grid(QColor(110, 110, 110));
    // 4 dots are 1/300 inch; the pen scales with the page like everything else.
    grid.setWidthF(4);
    const double bottom = bodyBottom();

    // Headings.
    p.fillRect(QRectF(left, y, width, m_headingHeight), QColor(232, 232, 232));
    p.setFont(m_fonts.bold);
    double x = left;
    for (std::size_t c = 0; c < n; ++c) {
        paintCell(p, m_headings[c], m_fonts.bold, boldAscent, x, y, m_widths[c]);
        x += m_widths[c];
    }
    y += m_headingHeight;
    p.setPen(grid);
    p.drawLine(QPointF(left, tableTop), QPointF(left + width, tableTop));
    p.drawLine(QPointF(left, y), QPointF(left + width, y));

    // Report lines.
    p.setFont(m_fonts.body);
    for (int r = page.first; r < page.last; ++r) {
        const double h = m_rowHeights[std::size_t(r)];
        const bool clip = y + h > bottom; // a line taller than a page
        if (clip) {
            p.save();
            p.setClipRect(QRectF(left, y, width, bottom - y));
        }
        // The previous row left the grid pen set, so the text colour is put back for each row.
        p.setPen(Qt::black);
        x = left;
        const ReportCell *cells = &m_cells[std::size_t(r) * n];
        for (std::size_t c = 0; c < n; ++c) {
            paintCell(p, cells[c], m_fonts.body, bodyAscent, x, y, m_widths[c]);
            x += m_widths[c];
        }
        if (clip)
            p.restore();
        // The lower line of a clipped row is drawn at the page's body edge and not below it.
        y = std::min(y + h, bottom);
        p.setPen(grid);
        p.drawLine(QPointF(left, y), QPointF(left + width, y));
    }

    // Totals.
    if (page.totals) {
        p.setPen(Qt::black);
        p.setFont(m_fonts.bold);
        x = left;
        for (std::size_t c = 0; c < n; ++c) {
            paintCell(p, m_totals[c], m_fonts.bold, boldAscent, x, y, totalWidth(c));
            x += m_widths[c];
        }
        p.setPen(grid);
        p.drawLine(QPointF(left, y + m_totalHeight), QPointF(left + width, y + m_totalHeight));
    }

    // The column lines; in the totals line none runs through the label.
    x = left;
    // Kept apart from the table's bottom so that column lines can stop above the label. On a page
    // without totals both are the same.
    const double totalsTop = y;
    const double tableBottom = page.totals ? y + m_totalHeight : y;
    for (std::size_t c = 0; c <= n; ++c) {
        const bool inLabel =
            m_labelColumn >= 0 && int(c) > m_labelColumn && int(c) < m_labelColumn + m_labelSpan;
        p.drawLine(QPointF(x, tableTop), QPointF(x, inLabel ? totalsTop : tableBottom));
        if (c < n)
            x += m_widths[c];
    }
    p.restore();
}

bool ReportDocument::paint(QPagedPaintDevice &device, double dpi, int first, int last,
    const ReportProgress &progress, QString *error) const
{
    // The range is cut to the existing pages; if nothing is left of it, the loop draws no page.
    first = std::max(1, first);
    last = std::min(pageCount(), last);
    QPainter p;
    if (!p.begin(&device)) {
        if (error)
            *error = u"Не удалось начать печать отчета "_s + m_name;
        return false;
    }
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int page = first; page <= last; ++page) {
        // The second number is the last page of the range: pages 3 to 5 report 3 of 5, 4 of 5 and
        // 5 of 5.
        if (progress)
            progress(page, last);
        // Starting the painter already opens the first page, so a new one is asked for only from
        // the second on.
        if (page > first && !device.newPage()) {
            if (error)
                *error = u"Не удалось начать страницу "_s + QString::number(page) + u" отчета "_s
                    + m_name;
            p.end();
            return false;
        }
        paintPage(p, page - 1, dpi);
    }
    // Ending the painter finishes the output, so a failure at this point also counts as a failed
    // print.
    if (!p.end()) {
        if (error)
            *error = u"Не удалось закончить печать отчета "_s + m_name;
        return false;
    }
    return true;
}

QByteArray ReportDocument::pdf(const ReportProgress &progress, QString *error) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer works on the buffer, so the inner block ends its life before the bytes are
        // handed out. Its resolution equals the report's own, which makes the scale in paintPage()
        // exactly 1.
        QPdfWriter writer(&buffer);
        writer.setResolution(int(kDpi));
        writer.setPageLayout(pageLayout());
        writer.setTitle(u"Отчет "_s + m_name);
        writer.setCreator(u"shopbooks"_s);
        if (!paint(writer, kDpi, 1, pageCount(), progress, error))
            return {};
    }
    return bytes;
}

// The PDF is made in memory first, so a failed drawing does not touch the file at the path. Empty
// bytes are the sign of failure from pdf(), and the local message text lets the caller pass no
// error pointer.
bool ReportDocument::writePdf(
    const QString &path, const ReportProgress &progress, QString *error) const
{
    QString e;
    const QByteArray bytes = pdf(progress, &e);
    if (bytes.isEmpty()) {
        if (error)
            *error = e;
        return false;
    }
    if (!core::writeWholeFile(path, bytes, &e)) {
        if (error)
            *error = u"Не удалось записать отчет в файл "_s + path + u": "_s + e;
        return false;
    }
    return true;
}

} // namespace office
