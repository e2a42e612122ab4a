#pragma once

#include "office/docxpackage.h"
#include "office/docxtext.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace office {

// Names of the package's relationship and content types that the documents use.
namespace docxtype {
inline constexpr char16_t officeDocument[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr char16_t styles[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr char16_t numbering[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering";
inline constexpr char16_t footnotes[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes";
inline constexpr char16_t endnotes[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes";
inline constexpr char16_t documentMain[] =
    u"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
inline constexpr char16_t templateMain[] =
    u"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
inline constexpr char16_t macroDocumentMain[] =
    u"application/vnd.ms-word.document.macroEnabled.main+xml";
inline constexpr char16_t macroTemplateMain[] =
    u"application/vnd.ms-word.template.macroEnabledTemplate.main+xml";
} // namespace docxtype

// The XML of a part as UTF-8 text: parsed keeping the declaration and the
// blank text of elements such as <w:t> </w:t>.
bool parseXml(pugi::xml_document &doc, const QByteArray &bytes, QString *why);
QByteArray xmlBytes(const pugi::xml_document &doc);

// A word-processing document: its package, with the main part and the other
// XML parts it touches parsed. Every part it never changes is written back
// as it was read.
class DocxDocument
{
public:
    ~DocxDocument();
    DocxDocument(const DocxDocument &) = delete;
    DocxDocument &operator=(const DocxDocument &) = delete;

    // Reads a package; nothing and a Russian message when the bytes are no
    // document (no zip, no main part, broken XML). fileName is for messages.
    static std::unique_ptr<DocxDocument> load(
        QByteArray bytes, const QString &fileName, QString *error);
    // A new empty document (one empty paragraph, A4 pages).
    static std::unique_ptr<DocxDocument> blank();

    // The package's bytes with every changed part written; false with a message.
    bool toBytes(QByteArray *out, QString *error);

    // Whether the main part is a template's; makeDocument turns it into a
    // document's (macros, which documents of this kind cannot hold, go).
    bool isTemplate() const;
    void makeDocument();

    const QString &mainPart() const { return m_mainPart; }
    pugi::xml_document &mainXml() { return *m_main; }
    pugi::xml_node body() const { return m_body; }
    // Marks the main part changed and its structure new.
    void changed();
    // A count that grows with every change of the main part.
    quint64 generation() const { return m_generation; }

    DocxPackage &package() { return m_package; }

    // Another XML part, parsed on first use (null and a message when it is
    // missing or broken); markChanged writes it back on saving.
    pugi::xml_document *xml(const QString &part, QString *error = nullptr);
    void markChanged(const QString &part);
    // A new XML part (replaces one of that name).
    pugi::xml_document *createXml(const QString &part, const QString &contentType);

    struct Relationship {
        QString id;
        QString type;
        QString target;
        bool external = false;
    };
    std::vector<Relationship> relationships(const QString &part);
    // Adds a relationship from part; its id (a new one unless id is given).
    QString addRelationship(const QString &part, const QString &type, const QString &target,
        bool external = false, const QString &id = {});
    // The part a relationship's target names, seen from part.
    static QString resolveTarget(const QString &part, const QString &target);
    // A target for toPart written relative to part's folder.
    static QString relativeTarget(const QString &part, const QString &toPart);
    // The first part related to the main part by type ("" when none).
    QString relatedPart(const QString &type);

    QString contentType(const QString &part);
    void setContentType(const QString &part, const QString &type);
    // A part name like wanted that the package does not hold yet.
    QString uniquePartName(const QString &wanted) const;

private:
    DocxDocument();
    bool init(QString *error);
    pugi::xml_document *contentTypes();
    static QString relsPartOf(const QString &part);

    DocxPackage m_package;
    QString m_fileName;
    QString m_mainPart;
    std::unique_ptr<pugi::xml_document> m_main;
    pugi::xml_node m_body;
    // Parsed parts other than the main one, by lower-case name.
    std::map<QString, std::unique_ptr<pugi::xml_document>> m_parts;
    std::map<QString, QString> m_partNames; // lower-case -> as spelled
    std::set<QString> m_changed; // lower-case names
    quint64 m_generation = 1;
};

} // namespace office
