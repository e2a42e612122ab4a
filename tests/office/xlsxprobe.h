#pragma once

// Reading workbooks the way other programs do, without the program's own
// reader: the parts of the zip package by name, their XML through Qt's
// stream reader, and the office suite's own reading of the file as CSV or
// as an OpenDocument spreadsheet.

#include "office/externaldoc.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>

#include <zip.h>

namespace probe {

// The names of the parts of a zip package.
inline QStringList partNames(const QString &path)
{
    QStringList out;
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return out;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        out << QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
    zip_discard(z);
    return out;
}

// One part of a zip package; empty when it is not there.
inline QByteArray part(const QString &path, const QString &name)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    if (zip_file_t *f = zip_fopen(z, name.toUtf8().constData(), 0)) {
        char buf[65536];
        zip_int64_t got;
        while ((got = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, qsizetype(got));
        zip_fclose(f);
    }
    zip_discard(z);
    return out;
}

// The elements of an XML part with the given local name, as their attribute
// maps (qualified names as written).
struct Element {
    QString name;
    QMap<QString, QString> attrs;
    QString text;
};

inline QList<Element> elements(const QByteArray &xml, const QString &localName)
{
    QList<Element> out;
    QList<int> open; // matched elements not yet ended, with their depth
    QList<int> depths;
    int depth = 0;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (r.name() == localName) {
                Element e;
                e.name = r.qualifiedName().toString();
                for (const QXmlStreamAttribute &a : r.attributes())
                    e.attrs.insert(a.qualifiedName().toString(), a.value().toString());
                out << e;
                open << int(out.size()) - 1;
                depths << depth;
            }
            break;
        case QXmlStreamReader::Characters:
            for (int i : open)
                out[i].text += r.text();
            break;
        case QXmlStreamReader::EndElement:
            if (!depths.isEmpty() && depths.back() == depth) {
                depths.pop_back();
                open.pop_back();
            }
            --depth;
            break;
        default:
            break;
        }
    }
    return out;
}

// A simple CSV reader (comma separated, double quotes).
inline QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else if (c != u'\r') {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}

// The office suite's reading of the first sheet, as CSV rows; empty when
// the suite could not read the file (the reason in error).
inline QList<QStringList> suiteCsv(const QString &xlsx, QString *error = nullptr)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("sheet.csv"));
    if (!office::convertDocument(xlsx, csv, error))
        return {};
    QFile f(csv);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseCsv(QString::fromUtf8(f.readAll()));
}

// The first rows of the suite's reading of the first sheet, each cut to
// its first columns: true when they are as expected (the suite missing:
// true, nothing to compare with).
inline bool suiteShows(
    const QString &xlsx, const QList<QStringList> &expected, QString *why = nullptr)
{
    if (!office::converterAvailable())
        return true;
    const QList<QStringList> rows = suiteCsv(xlsx, why);
    for (int i = 0; i < expected.size(); ++i) {
        const QStringList got = rows.value(i).mid(0, expected[i].size());
        if (got != expected[i]) {
            if (why)
                *why = QStringLiteral("row %1: %2").arg(i + 1).arg(got.join(u'|'));
            return false;
        }
    }
    return true;
}

// The office suite's own spreadsheet of the file: the parts of the .ods it
// writes after reading ours.
struct Ods {
    QByteArray content;
    QStringList parts;
    QString path;
    QTemporaryDir dir;
};

inline bool suiteOds(const QString &xlsx, Ods &out, QString *error = nullptr)
{
    out.path = out.dir.filePath(QStringLiteral("book.ods"));
    if (!office::convertDocument(xlsx, out.path, error))
        return false;
    out.parts = partNames(out.path);
    out.content = part(out.path, QStringLiteral("content.xml"));
    return !out.content.isEmpty();
}

// The sheets of an OpenDocument spreadsheet's content as the suite wrote
// them: each sheet's name and its rows of cell texts (repeated empty cells
// and rows taken once each, trailing ones dropped).
struct OdsSheet {
    QString name;
    QList<QStringList> rows;
};

inline QList<OdsSheet> odsSheets(const QByteArray &content)
{
    QList<OdsSheet> out;
    QXmlStreamReader r(content);
    QStringList row;
    QString cell;
    bool inCell = false;
    int cellRepeat = 1, rowRepeat = 1;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (r.name() == u"table" && r.namespaceUri().endsWith(QStringLiteral(":table:1.0"))) {
                out.append(
                    OdsSheet {r.attributes().value(QStringLiteral("table:name")).toString(), {}});
            } else if (r.name() == u"table-row") {
                row.clear();
                rowRepeat =
                    r.attributes().value(QStringLiteral("table:number-rows-repeated")).toInt();
                rowRepeat = std::clamp(rowRepeat, 1, 3);
            } else if (r.name() == u"table-cell" || r.name() == u"covered-table-cell") {
                inCell = true;
                cell.clear();
                cellRepeat =
                    r.attributes().value(QStringLiteral("table:number-columns-repeated")).toInt();
                cellRepeat = std::clamp(cellRepeat, 1, 3);
            } else if (r.name() == u"p" && inCell && !cell.isEmpty()) {
                cell += u'\n';
            }
        } else if (t == QXmlStreamReader::Characters && inCell) {
            cell += r.text();
        } else if (t == QXmlStreamReader::EndElement) {
            if (r.name() == u"table-cell" || r.name() == u"covered-table-cell") {
                inCell = false;
                for (int i = 0; i < cellRepeat; ++i)
                    row << cell;
            } else if (r.name() == u"table-row" && !out.isEmpty()) {
                while (!row.isEmpty() && row.back().isEmpty())
                    row.removeLast();
                for (int i = 0; i < rowRepeat; ++i)
                    out.back().rows << row;
            } else if (r.name() == u"table" && !out.isEmpty()) {
                while (!out.back().rows.isEmpty() && out.back().rows.back().isEmpty())
                    out.back().rows.removeLast();
            }
        }
    }
    return out;
}

// The suite's reading of every sheet of a workbook.
inline QList<OdsSheet> suiteSheets(const QString &xlsx, QString *error = nullptr)
{
    Ods ods;
    if (!suiteOds(xlsx, ods, error))
        return {};
    return odsSheets(ods.content);
}

} // namespace probe
