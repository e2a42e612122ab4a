/*
 * Rearranges the pages of a print file in memory and writes the result back over the same file.
 * DblPAGE decodes the layout number, pagesOf splits the bytes into pages of lines, and the small
 * page helpers pad, join and double them. A last loop drops trailing blanks and puts form feeds
 * between the pages. The input is read whole and closed before writing starts, since source and
 * target are one file. Widths count bytes, not decoded characters.
 */
#include "core/dblpage.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/wholefile.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace core {

namespace {

using Page = std::vector<QByteArray>;

// The pages of a file: a page ends with the line that holds a form feed
// (removed from it) or with the last line.
std::vector<Page> pagesOf(const QByteArray &data)
{
    std::vector<Page> pages;
    Page page;
    qsizetype start = 0;
    // The loop runs one step past the last byte so that the end of data closes a last line without
    // a line break.
    for (qsizetype i = 0; i <= data.size(); ++i) {
        const bool end = i == data.size();
        if (!end && data[i] != '\r' && data[i] != '\n')
            continue;
        // Data that ends with a line break has nothing after it, so no extra empty line is made.
        if (end && i == start)
            break;
        QByteArray line = data.mid(start, i - start);
        const bool feed = line.contains('\f');
        line.replace('\f', QByteArray());
        page.push_back(line);
        if (feed) {
            pages.push_back(page);
            page.clear();
        }
        if (!end && data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (!page.empty())
        pages.push_back(page);
    return pages;
}

QByteArray fitted(const QByteArray &line, int width)
{
    return line.size() >= width ? line.left(width) : line + QByteArray(width - line.size(), ' ');
}

QByteArray trimmedRight(QByteArray s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == ' ')
        --n;
    s.truncate(n);
    return s;
}

// Two pages side by side, each cut or padded to width.
Page sideBySide(const Page &left, const Page &right, int width)
{
    Page out;
    const std::size_t rows = std::max(left.size(), right.size());
    for (std::size_t r = 0; r < rows; ++r) {
        const QByteArray l = r < left.size() ? left[r] : QByteArray();
        QByteArray row = fitted(l, width);
        if (r < right.size())
            row += fitted(right[r], width);
        out.push_back(row);
    }
    return out;
}

// The left copy is padded to align the right one, which is not cut and loses its end blanks. With
// width 5, "ab" becomes "ab   ab".
Page doubled(const Page &page, int width)
{
    Page out;
    for (const QByteArray &line : page)
        out.push_back(fitted(line, width) + trimmedRight(line));
    return out;
}

// Cut or filled with empty rows to exactly rows.
Page toRows(Page page, std::size_t rows)
{
    page.resize(rows);
    return page;
}

Page joined(Page a, const Page &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

bool DblPAGE(const QString &file, double layout, const QString &header)
{
    FW_FRAME("DblPAGE");
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    const int w = int(std::trunc(layout));
    const double fraction = std::fabs(layout - std::trunc(layout));
    // The small addend saves decimals that binary storage puts just below the whole: 80.60 has a
    // fraction of about 0.5999999999999943, which would give 59 rows instead of 60.
    const int h = int(std::floor(fraction * 100 + 1e-6));
    if (w == 0 && h == 0)
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const std::vector<Page> pages = pagesOf(in.readAll());
    in.close();

    // The input pages each output page takes, and how it is made.
    const std::size_t take = w > 0 ? (h > 0 ? 4 : 2) : (w < 0 && h > 0 ? 2 : 1);
    const std::size_t height = std::size_t(h);
    std::vector<Page> out;
    for (std::size_t p = 0; p < pages.size(); p += take) {
        // Positions past the last page give an empty page, so an incomplete last group still makes
        // an output page.
        const auto page = [&](std::size_t k) {
            return p + k < pages.size() ? pages[p + k] : Page();
        };
        if (w > 0 && h == 0) {
            out.push_back(sideBySide(page(0), page(1), w));
        } else if (w > 0) {
            // The upper pair gets exactly height rows so that the lower pair starts at a fixed
            // row; the lower pair keeps its own length.
            out.push_back(joined(
                toRows(sideBySide(page(0), page(1), w), height), sideBySide(page(2), page(3), w)));
        } else if (w < 0 && h == 0) {
            out.push_back(doubled(page(0), -w));
        } else if (w < 0) {
            out.push_back(joined(toRows(doubled(page(0), -w), height), doubled(page(1), -w)));
        } else if (layout < 0) {
            // With a whole part of 0 the sign still counts: -0.03 stacks three copies of the page.
            Page copies;
            for (int c = 0; c < h; ++c)
                copies = joined(copies, page(0));
            out.push_back(copies);
        } else {
            // A layout of 0.30 cuts the page to 30 rows and repeats it. A shorter page is not
            // filled, so the copy follows its last row directly.
            const Page cut = page(0).size() > height ? toRows(page(0), height) : page(0);
            out.push_back(joined(cut, cut));
        }
    }

    QByteArray bytes = encode(header, CodePage::Cp1251);
    bool written = false;
    for (const Page &page : out) {
        // Blank rows at the end are dropped, and a page left without rows is skipped together with
        // its separator.
        std::size_t rows = page.size();
        while (rows > 0 && trimmedRight(page[rows - 1]).trimmed().isEmpty())
            --rows;
        if (rows == 0)
            continue;
        if (written || header.size() >= 2)
            bytes += "\f\r";
        for (std::size_t r = 0; r < rows; ++r)
            bytes += trimmedRight(page[r]) + "\r\n";
        written = true;
    }
    // With no printable row the file is left as it was, even if a header was given.
    if (!written)
        return false;
    QString error;
    if (!writeWholeFile(file, bytes, &error)) {
        fail(u"Ошибка записи файла "_s + file + u"\r"_s + error);
        return false;
    }
    return true;
}

Value DblPAGE(const Args &args)
{
    const Value &layout = args.value(1);
    if (!args.value(0).isText() || !layout.isNumeric()) {
        fail(u"Неверный вызов"_s);
        return false;
    }
    return DblPAGE(args[0].toString(), layout.toDouble(),
        args.has(2) && args[2].isText() ? args[2].toString() : QString());
}

} // namespace core
