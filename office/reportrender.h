#pragma once

#include "office/reportclauses.h"
#include "office/reportlayout.h"

#include <QFont>
#include <QPageLayout>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QFontMetricsF;
class QPagedPaintDevice;
class QPainter;

namespace engine {
class Cursor;
}

namespace office {

// One cell as it is drawn: its text, and how much room it takes.
struct ReportCell {
    QString text;
    float advance = -1; // width of a text on one line; -1: the text wraps
    float height = 0; // of the text, without padding
    ReportAlign align = ReportAlign::Left;
};

// Called while pages are drawn: the page being drawn (1-based) and the count.
using ReportProgress = std::function<void(int page, int pages)>;

// A report built over the rows of a cursor: every expression of the layout
// is evaluated and every page laid out when it is built, so drawing needs
// neither the cursor nor the evaluator, and a preview or a print long after
// shows what was read. Distances are in dots of 1/1200 inch; a page is
// drawn on any device by scaling.
class ReportDocument
{
public:
    static constexpr double kDpi = 1200;

    // Reads the rows the clauses choose (the cursor moves; the caller puts
    // it back) and lays the report out. Nothing is raised: on failure
    // nothing is given and error holds a Russian message that names the
    // place (column, report line).
    static std::optional<ReportDocument> build(const ReportLayout &layout, engine::Cursor &cursor,
        const ReportClauses &clauses, QString *error);

    const QString &name() const { return m_name; }
    int pageCount() const { return int(m_pages.size()); }
    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_widths.size()); }
    // The paper: its size and orientation, without margins (the layout's
    // margins are drawn by the report itself).
    QPageLayout pageLayout() const;

    // The texts as they are drawn: a cell of a report line (0-based), the
    // headings, the totals ("" where a column has none), the bands of a page.
    const QString &cellText(int row, int column) const;
    QStringList headings() const;
    QStringList totals() const;
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    const std::array<QString, 3> &header(int page) const { return m_header[std::size_t(page)]; }
    const std::array<QString, 3> &footer(int page) const { return m_footer[std::size_t(page)]; }
    // The report lines on a page: first and one past the last.
    std::pair<int, int> pageRows(int page) const;

    // Draws a page (0-based) with a painter whose origin is the paper's
    // corner on a device of dpi dots an inch.
    void paintPage(QPainter &painter, int page, double dpi) const;
    // Draws pages first..last (1-based, inclusive) on a device that the
    // caller set up with pageLayout(); false with a message when the device
    // cannot be drawn on.
    bool paint(QPagedPaintDevice &device, double dpi, int first, int last,
        const ReportProgress &progress, QString *error) const;
    // The whole report as a PDF document.
    QByteArray pdf(const ReportProgress &progress = {}, QString *error = nullptr) const;
    // Writes the PDF whole or not at all.
    bool writePdf(const QString &path, const ReportProgress &progress, QString *error) const;

private:
    struct Page {
        int first = 0;
        int last = 0; // one past
        bool totals = false;
        bool title = false;
    };
    struct Fonts {
        QFont body, bold, title, subtitle, band;
    };

    friend class ReportBuilder;

    ReportDocument() = default;
    void measure(
        ReportCell &cell, const QFont &font, const QFontMetricsF &metrics, double width) const;
    void paginate();
    void paintCell(QPainter &p, const ReportCell &cell, const QFont &font, double ascent, double x,
        double y, double width) const;
    // The width of a cell of the totals line (the label spans columns).
    double totalWidth(std::size_t column) const;
    double bodyTop() const;
    double bodyBottom() const;

    QString m_name;
    bool m_landscape = false;
    QSizeF m_paper; // dots
    double m_margin = 0; // dots
    double m_padX = 0;
    double m_padY = 0;
    Fonts m_fonts;
    double m_lineHeight = 0;
    double m_bandHeight = 0;

    QString m_title;
    QString m_subtitle;
    double m_titleHeight = 0;
    double m_subtitleHeight = 0;
    bool m_hasHeader = false;
    bool m_hasFooter = false;

    std::vector<double> m_widths; // of the columns, dots
    std::vector<ReportCell> m_headings;
    double m_headingHeight = 0;
    std::vector<ReportCell> m_cells; // row by row
    std::vector<float> m_rowHeights;
    int m_rows = 0;
    std::vector<ReportCell> m_totals;
    bool m_hasTotals = false;
    int m_labelColumn = -1;
    int m_labelSpan = 0;
    double m_totalHeight = 0;

    std::vector<Page> m_pages;
    std::vector<std::array<QString, 3>> m_header;
    std::vector<std::array<QString, 3>> m_footer;
};

// The text a value is shown as in a report: numbers with exactly decimals
// decimals (the framework's number text when decimals < 0), dates and
// date-times as the system writes them, texts without trailing blanks and
// with their line breaks, null as nothing.
QString reportValueText(const core::Value &value, int decimals);

} // namespace office
