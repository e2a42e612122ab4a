#pragma once

#include "engine/expr/expr.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace office {

// A report layout: one small text file in the program folder, in the
// settings-text notation (section lines "[name]", lines "name = value",
// comments after "&&"). Every value is an expression of the expression
// language; a text is written in quotes. The format is told in
// docs/REPORTS.md.

enum class ReportAlign { Auto, Left, Centre, Right };

struct ReportColumn {
    engine::expr::Expr heading; // the column's heading
    engine::expr::Expr value; // evaluated on every row
    double width = 10; // share of the table's width
    ReportAlign align = ReportAlign::Auto; // Auto: numbers right, the rest left
    int decimals = -1; // numbers with exactly that many decimals; -1 the number text
    bool total = false; // summed under the table
};

// The three texts of a page header or footer.
struct ReportBand {
    std::array<engine::expr::Expr, 3> parts; // left, centre, right
    bool isEmpty() const;
};

struct ReportLayout {
    QString path; // the file it came from
    QString name; // the file name without folder and extension
    engine::expr::Expr title;
    engine::expr::Expr subtitle;
    engine::expr::Expr totalLabel;
    ReportBand header;
    ReportBand footer;
    std::vector<ReportColumn> columns;
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontSize = 9; // points
    bool landscape = false;
    double margin = 15; // millimetres on every side
};

// The extension a layout name without one gets.
inline constexpr char16_t kReportExtension[] = u".rpt";

// The file of a layout name ("Prodano", "Prodano.rpt", "REPORTS\\Prodano"):
// the extension added when the name has none, "\" read as "/", names
// matched ignoring case, relative to the current folder.
QString reportLayoutPath(const QString &name);

// Reads a layout from its text. Nothing is raised: on failure nothing is
// given and error holds a Russian message naming the line. Settings that do
// not depend on the rows (font, size, widths, ...) are evaluated here, with
// the public variables visible.
std::optional<ReportLayout> parseReportLayout(
    const QString &text, const QString &fileName, QString *error);

// Reads the layout of a name (see reportLayoutPath): a missing, unreadable,
// oversized or not UTF-8 file is refused with a Russian message.
std::optional<ReportLayout> loadReportLayout(const QString &name, QString *error);

} // namespace office
