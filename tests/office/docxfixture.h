/*
 * Builds word-processing packages in memory from strings of markup and moves byte arrays to and
 * from disk. Text is wrapped from the inside out: run() escapes it, para() and table() nest the
 * result, documentXml() puts it into a body and docx() adds the content types and relationships
 * before saving the package to bytes. Plain text enters through run(), textPara() or the cells of
 * table(); the other helpers take finished markup and insert it as it stands.
 */
#pragma once

// Minimal word-processing packages for the tests, written part by part with
// the program's own package writer.

#include "office/docxpackage.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <map>

namespace fixture {

inline const char *wNs()
{
    // Both prefixes are declared because bodies may use r: attributes, such as r:embed or r:id, as
    // well as w: elements. The string has no blank at either end, so the caller supplies the one
    // after the tag name.
    return "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
}

// A run of text, with optional run properties (e.g. "<w:b/>").
inline QString run(const QString &text, const QString &props = {})
{
    QString r = QStringLiteral("<w:r>");
    if (!props.isEmpty())
        r += QStringLiteral("<w:rPr>") + props + QStringLiteral("</w:rPr>");
    // xml:space="preserve" keeps blanks at the ends of a run, which matter when a phrase is split
    // over several runs. The text is escaped, while props goes in as raw markup.
    return r + QStringLiteral("<w:t xml:space=\"preserve\">") + text.toHtmlEscaped()
        + QStringLiteral("</w:t></w:r>");
}

inline QString para(const QString &content)
{
    return QStringLiteral("<w:p>") + content + QStringLiteral("</w:p>");
}
inline QString textPara(const QString &text) { return para(run(text)); }

// A table of rows of cell texts.
inline QString table(const std::vector<std::vector<QString>> &rows)
{
    // The grid is taken from the first row alone, so rows are expected to have equal length. An
    // empty list gives a table without columns or rows.
    const std::size_t columns = rows.empty() ? 0 : rows.front().size();
    QString t =
        QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>");
    for (std::size_t c = 0; c < columns; ++c)
        t += QStringLiteral("<w:gridCol w:w=\"2000\"/>");
    t += QStringLiteral("</w:tblGrid>");
    for (const auto &row : rows) {
        t += QStringLiteral("<w:tr>");
        for (const QString &cell : row)
            t += QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>")
                + textPara(cell) + QStringLiteral("</w:tc>");
        t += QStringLiteral("</w:tr>");
    }
    return t + QStringLiteral("</w:tbl>");
}

inline QByteArray documentXml(const QString &body)
{
    // The section properties follow the body markup because w:sectPr has to be the last child of
    // w:body.
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document ")
        + wNs() + "><w:body>" + body.toUtf8()
        + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1134\" w:right=\"850\" "
          "w:bottom=\"1134\" w:left=\"1701\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"
          "</w:sectPr></w:body></w:document>";
}

// A package around a body; extra parts are added as given (with their
// content types when a type is named in types).
inline QByteArray docx(const QString &body, bool isTemplate = false,
    const std::map<QString, QByteArray> &extra = {}, const std::map<QString, QString> &types = {},
    const QByteArray &documentRels = {})
{
    office::DocxPackage p;
    p.reset();
    QByteArray ct = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Default Extension=\"rels\" "
                    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                    "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                    "vnd.openxmlformats-officedocument.wordprocessingml.";
    // Completes the ContentType value that the literal above leaves open after
    // "wordprocessingml.".
    ct += isTemplate ? "template.main+xml\"/>" : "document.main+xml\"/>";
    // Names in types have no leading slash, as in extra; the slash is added here, so
    // word/header1.xml becomes /word/header1.xml.
    for (const auto &[name, type] : types)
        ct +=
            "<Override PartName=\"/" + name.toUtf8() + "\" ContentType=\"" + type.toUtf8() + "\"/>";
    ct += "</Types>";
    p.setPart(QStringLiteral("[Content_Types].xml"), ct);
    p.setPart(QStringLiteral("_rels/.rels"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>");
    p.setPart(QStringLiteral("word/document.xml"), documentXml(body));
    // documentRels holds bare Relationship elements, and the root element is added here. When it
    // is empty the package has no relationships part for the document.
    if (!documentRels.isEmpty())
        p.setPart(QStringLiteral("word/_rels/document.xml.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                + documentRels + "</Relationships>");
    for (const auto &[name, bytes] : extra)
        p.setPart(name, bytes);
    QByteArray out;
    QString error;
    p.save(&out, &error);
    return out;
}

inline bool write(const QString &path, const QByteArray &bytes)
{
    // WriteOnly empties an existing file first. A short write counts as failure.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray read(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened and an empty file both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace fixture
