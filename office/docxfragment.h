#pragma once

#include "office/docxdocument.h"

#include <QString>

#include <pugixml.hpp>

#include <memory>
#include <vector>

namespace office {

// Content copied out of a document together with what it needs of its
// package: the parts its pictures, links, headers and footers name, the
// styles and lists it uses, its notes. Pasting it into another document
// brings those along under names and numbers of that document, so the
// pasted content keeps its formatting and the package stays valid.
class DocxFragment
{
public:
    // Copies blocks (paragraphs, tables) of a document. The body's own
    // section properties are never part of a copy.
    static std::shared_ptr<DocxFragment> copy(
        DocxDocument &source, const std::vector<pugi::xml_node> &blocks);

    // The text for other programs (see docx::blocksText).
    const QString &text() const { return m_text; }
    bool isEmpty() const;

    // Pastes at the end of paragraph at: the first pasted paragraph goes on
    // there (taking its formatting when at was empty), the rest follows.
    // The paragraph at the end of the pasted content; null and a message
    // when a part of the document it needs cannot be read.
    pugi::xml_node paste(DocxDocument &target, pugi::xml_node at, QString *error) const;

private:
    struct Rel {
        QString id;
        QString type;
        QString target; // external target, or the target text as the source document wrote it
        bool external = false;
        int part = -1; // the copied part it names
    };
    struct Part {
        QString name;
        QByteArray bytes;
        QString contentType;
        std::vector<Rel> rels;
    };
    struct Scope {
        std::vector<Rel> rels; // what ids in some XML name
    };

    int capturePart(DocxDocument &source, const QString &name);
    void captureRels(DocxDocument &source, const QString &part, pugi::xml_node tree, Scope &scope);
    void captureStyles(DocxDocument &source);
    void captureNumbering(DocxDocument &source);
    void captureNotes(DocxDocument &source, bool foot);

    pugi::xml_document m_blocks; // <fragment> holding the copied blocks
    pugi::xml_document m_styles; // <styles>
    pugi::xml_document m_numbering; // <numbering>: abstract lists, then lists
    pugi::xml_document m_footnotes; // <notes>
    pugi::xml_document m_endnotes;
    Scope m_mainRels;
    Scope m_footRels;
    Scope m_endRels;
    std::vector<Part> m_parts;
    QString m_text;
};

} // namespace office
