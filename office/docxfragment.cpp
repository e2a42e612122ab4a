/*
 * Takes blocks out of one word-processing document and puts them into another together with what
 * they refer to. Copying stores the blocks, the notes, styles and list definitions they use, and
 * the raw bytes of related parts, so the source is not needed afterwards. Later capture steps
 * search what earlier ones stored, which fixes their order. Pasting works on scratch copies: it
 * adds the parts, gives lists, notes, bookmarks and drawings numbers that are free in the target,
 * and rewrites the references before the content holding them is copied over. The blocks
 * themselves go in last.
 */
#include "office/docxfragment.h"

#include "office/docxedit.h"
#include "office/docxtext.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace office {

namespace {

constexpr char16_t kFootnotesType[] =
    u"application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml";
constexpr char16_t kEndnotesType[] =
    u"application/vnd.openxmlformats-officedocument.wordprocessingml.endnotes+xml";
constexpr char16_t kStylesType[] =
    u"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";
constexpr char16_t kNumberingType[] =
    u"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml";
constexpr char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr char kR[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

bool named(pugi::xml_node n, const char *name) { return std::strcmp(n.name(), name) == 0; }

// An attribute whose value is the id of a relationship.
bool isRelAttribute(const char *name)
{
    // The prefix is compared as written, so r: has to stand for the relationships namespace. A
    // match such as r:embed or r:id holds an id that means something only within its own part.
    return std::strncmp(name, "r:", 2) == 0 || std::strcmp(name, "o:relid") == 0;
}

// Calls f on every element below tree, parents first, but not on tree itself. f may change
// attributes but must not remove the element, because the walk goes on from it to its children and
// its next sibling.
template <typename F> void eachElement(pugi::xml_node tree, F f)
{
    for (pugi::xml_node n = tree.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        f(n);
        eachElement(n, f);
    }
}

std::set<QString> valuesOf(
    pugi::xml_node tree, std::initializer_list<const char *> elements, const char *attribute)
{
    std::set<QString> out;
    eachElement(tree, [&](pugi::xml_node n) {
        for (const char *e : elements) {
            if (named(n, e)) {
                if (pugi::xml_attribute a = n.attribute(attribute))
                    out.insert(qs(a.value()));
            }
        }
    });
    return out;
}

// Prefix declarations of a root that the copied content may use.
void copyDeclarations(pugi::xml_node from, pugi::xml_node to)
{
    for (pugi::xml_attribute a = from.first_attribute(); a; a = a.next_attribute()) {
        if (std::strncmp(a.name(), "xmlns:", 6) == 0 && !to.attribute(a.name()))
            to.append_attribute(a.name()) = a.value();
    }
    // Prefixes that a reader may ignore stay ignorable.
    const QStringList theirs =
        qs(from.attribute("mc:Ignorable").value()).split(u' ', Qt::SkipEmptyParts);
    // mc:Ignorable can only be written where the mc prefix is declared, and it may list only
    // declared prefixes. With "w14 w15" in from and "w14" in to, the result is "w14 w15" once
    // xmlns:w15 has been copied above.
    if (theirs.isEmpty() || !to.attribute("xmlns:mc"))
        return;
    QStringList ours = qs(to.attribute("mc:Ignorable").value()).split(u' ', Qt::SkipEmptyParts);
    bool grew = false;
    for (const QString &p : theirs) {
        if (!ours.contains(p) && to.attribute(u8(u"xmlns:"_s + p).c_str())) {
            ours << p;
            grew = true;
        }
    }
    if (!grew)
        return;
    pugi::xml_attribute ign = to.attribute("mc:Ignorable");
    if (!ign)
        ign = to.append_attribute("mc:Ignorable");
    ign.set_value(u8(ours.join(u' ')).c_str());
}

int maxNumber(pugi::xml_node tree, const char *element, const char *attribute)
{
    // Starting at 0 makes 1 the first free number in an empty tree, and negative ids such as a
    // separator's -1 do not count. With ids 2 and 7 the result is 7, and the caller goes on at 8.
    int best = 0;
    eachElement(tree, [&](pugi::xml_node n) {
        if (named(n, element))
            best = std::max(best, n.attribute(attribute).as_int());
    });
    return best;
}

void renumber(pugi::xml_node tree, std::initializer_list<const char *> elements,
    const char *attribute, const std::map<QString, QString> &map)
{
    eachElement(tree, [&](pugi::xml_node n) {
        for (const char *e : elements) {
            if (!named(n, e))
                continue;
            pugi::xml_attribute a = n.attribute(attribute);
            // Each attribute is looked up once, by its old value, so overlapping maps do no harm:
            // with 1 to 2 and 2 to 3, a 1 becomes 2 and stays 2. Values not in the map are left
            // alone, such as the list number 0, which means no list.
            auto it = a ? map.find(qs(a.value())) : map.end();
            if (it != map.end())
                a.set_value(u8(it->second).c_str());
        }
    });
}

// The root of an XML part of the target, made when the part is missing.
pugi::xml_node targetRoot(DocxDocument &target, const QString &relType, const QString &wanted,
    const char16_t *contentType, const char *rootName, QString *error, QString *partName)
{
    QString part = target.relatedPart(relType);
    if (!part.isEmpty()) {
        // For a part that exists but cannot be parsed, the root is null and error holds the
        // message; callers stop there. An existing part is not marked as changed here, which is
        // left to the caller.
        pugi::xml_document *doc = target.xml(part, error);
        *partName = part;
        return doc ? doc->document_element() : pugi::xml_node();
    }
    part = target.uniquePartName(wanted);
    pugi::xml_document *doc = target.createXml(part, QString::fromUtf16(contentType));
    pugi::xml_node root = doc->append_child(rootName);
    root.append_attribute("xmlns:w") = kW;
    root.append_attribute("xmlns:r") = kR;
    // Without a relationship from the main part, relatedPart would not find the new part the next
    // time and a second one would be made.
    target.addRelationship(
        target.mainPart(), relType, DocxDocument::relativeTarget(target.mainPart(), part));
    *partName = part;
    return root;
}

} // namespace

bool DocxFragment::isEmpty() const { return !m_blocks.document_element().first_child(); }

std::shared_ptr<DocxFragment> DocxFragment::copy(
    DocxDocument &source, const std::vector<pugi::xml_node> &blocks)
{
    auto f = std::shared_ptr<DocxFragment>(new DocxFragment);
    pugi::xml_node root = f->m_blocks.append_child("fragment");
    copyDeclarations(source.mainXml().document_element(), root);
    for (pugi::xml_node b : blocks) {
        // Only section properties that are blocks of their own are left out; those within a
        // paragraph's properties come along with the paragraph.
        if (!named(b, "w:sectPr"))
            root.append_copy(b);
    }
    // Comments stay with their document.
    std::vector<pugi::xml_node> drop;
    eachElement(root, [&](pugi::xml_node n) {
        if (named(n, "w:commentRangeStart") || named(n, "w:commentRangeEnd")
            || named(n, "w:commentReference"))
            drop.push_back(n);
    });
    for (pugi::xml_node n : drop) {
        pugi::xml_node parent = n.parent();
        parent.remove_child(n);
        if (named(parent, "w:r") && docx::isBareRun(parent))
            parent.parent().remove_child(parent);
    }
    f->captureRels(source, source.mainPart(), root, f->m_mainRels);
    // The order matters: styles are looked for in the notes too, and list numbers in both notes
    // and styles, so each must be stored before the next step reads it.
    f->captureNotes(source, true);
    f->captureNotes(source, false);
    f->captureStyles(source);
    f->captureNumbering(source);
    f->m_text = docx::blocksText(root);
    return f;
}

int DocxFragment::capturePart(DocxDocument &source, const QString &name)
{
    // Names are compared without regard to case, and a part that is reached twice is stored once,
    // so two pictures that use one image share its index.
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        if (m_parts[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    std::optional<QByteArray> bytes = source.package().part(name);
    if (!bytes)
        return -1;
    const int index = int(m_parts.size());
    // Stored before its relationships are followed: a part that leads back to this one then finds
    // it in the loop above, and the recursion ends. The relationships are set by index afterwards,
    // because the nested calls may grow m_parts and move its items.
    m_parts.push_back({name, *bytes, source.contentType(name), {}});
    std::vector<Rel> rels;
    for (const DocxDocument::Relationship &r : source.relationships(name)) {
        Rel copy {r.id, r.type, r.target, r.external, -1};
        if (!r.external)
            copy.part = capturePart(source, DocxDocument::resolveTarget(name, r.target));
        rels.push_back(copy);
    }
    m_parts[std::size_t(index)].rels = std::move(rels);
    return index;
}

void DocxFragment::captureRels(
    DocxDocument &source, const QString &part, pugi::xml_node tree, Scope &scope)
{
    std::set<QString> ids;
    eachElement(tree, [&](pugi::xml_node n) {
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            if (isRelAttribute(a.name()))
                ids.insert(qs(a.value()));
        }
    });
    if (ids.empty())
        return;
    for (const DocxDocument::Relationship &r : source.relationships(part)) {
        if (!ids.count(r.id))
            continue;
        Rel copy {r.id, r.type, r.target, r.external, -1};
        if (!r.external)
            copy.part = capturePart(source, DocxDocument::resolveTarget(part, r.target));
        scope.rels.push_back(copy);
    }
}

void DocxFragment::captureNotes(DocxDocument &source, bool foot)
{
    const char *ref = foot ? "w:footnoteReference" : "w:endnoteReference";
    const char *noteName = foot ? "w:footnote" : "w:endnote";
    const std::set<QString> ids = valuesOf(m_blocks, {ref}, "w:id");
    if (ids.empty())
        return;
    const QString part =
        source.relatedPart(QString::fromUtf16(foot ? docxtype::footnotes : docxtype::endnotes));
    pugi::xml_document *doc = part.isEmpty() ? nullptr : source.xml(part);
    if (!doc)
        return;
    pugi::xml_document &notes = foot ? m_footnotes : m_endnotes;
    pugi::xml_node root = notes.append_child("notes");
    copyDeclarations(doc->document_element(), root);
    for (pugi::xml_node n : doc->document_element().children(noteName)) {
        // Notes that the blocks do not refer to stay behind, the separators among them; paste
        // makes those itself for a target that has no notes.
        if (ids.count(qs(n.attribute("w:id").value())))
            root.append_copy(n);
    }
    // A note's relationship ids belong to the notes part and not to the main one, so they are
    // looked up there and kept in a scope of their own.
    captureRels(source, part, root, foot ? m_footRels : m_endRels);
}

void DocxFragment::captureStyles(DocxDocument &source)
{
    const QString part = source.relatedPart(QString::fromUtf16(docxtype::styles));
    pugi::xml_document *doc = part.isEmpty() ? nullptr : source.xml(part);
    if (!doc)
        return;
    std::set<QString> wanted;
    for (const pugi::xml_document *tree : {&m_blocks, &m_footnotes, &m_endnotes}) {
        const std::set<QString> used =
            valuesOf(*tree, {"w:pStyle", "w:rStyle", "w:tblStyle"}, "w:val");
        wanted.insert(used.begin(), used.end());
    }
    const pugi::xml_node styles = doc->document_element();
    std::map<QString, pugi::xml_node> byId;
    for (pugi::xml_node s : styles.children("w:style"))
        byId.emplace(qs(s.attribute("w:styleId").value()), s);
    // The styles they are based on, linked to and followed by come too.
    std::vector<QString> todo(wanted.begin(), wanted.end());
    std::set<QString> taken;
    pugi::xml_node root = m_styles.append_child("styles");
    copyDeclarations(styles, root);
    while (!todo.empty()) {
        const QString id = todo.back();
        todo.pop_back();
        // Styles may point at each other or at themselves, and the set of taken ids ends such
        // circles. A heading may queue Normal twice, as its base and as its next style, yet Normal
        // is copied once.
        if (taken.count(id))
            continue;
        taken.insert(id);
        auto it = byId.find(id);
        if (it == byId.end())
            continue;
        root.append_copy(it->second);
        for (const char *link : {"w:basedOn", "w:link", "w:next"}) {
            if (pugi::xml_node l = it->second.child(link))
                todo.push_back(qs(l.attribute("w:val").value()));
        }
    }
}

void DocxFragment::captureNumbering(DocxDocument &source)
{
    std::set<QString> wanted;
    for (const pugi::xml_document *tree : {&m_blocks, &m_styles, &m_footnotes, &m_endnotes}) {
        const std::set<QString> used = valuesOf(*tree, {"w:numId"}, "w:val");
        wanted.insert(used.begin(), used.end());
    }
    // List number 0 takes a paragraph out of its list and has no definition to copy.
    wanted.erase(u"0"_s);
    if (wanted.empty())
        return;
    const QString part = source.relatedPart(QString::fromUtf16(docxtype::numbering));
    pugi::xml_document *doc = part.isEmpty() ? nullptr : source.xml(part);
    if (!doc)
        return;
    const pugi::xml_node numbering = doc->document_element();
    pugi::xml_node root = m_numbering.append_child("numbering");
    copyDeclarations(numbering, root);
    std::set<QString> abstracts;
    for (pugi::xml_node n : numbering.children("w:num")) {
        if (!wanted.count(qs(n.attribute("w:numId").value())))
            continue;
        root.append_copy(n);
        abstracts.insert(qs(n.child("w:abstractNumId").attribute("w:val").value()));
    }
    for (pugi::xml_node a : numbering.children("w:abstractNum")) {
        // A w:num only points to the w:abstractNum that holds the levels, so both are needed.
        // Prepending keeps the definitions ahead of the w:num elements, as in the schema.
        if (abstracts.count(qs(a.attribute("w:abstractNumId").value())))
            root.prepend_copy(a);
    }
}

pugi::xml_node DocxFragment::paste(DocxDocument &target, pugi::xml_node at, QString *error) const
{
    // paste is const and leaves the fragment as it was for another paste, so the renumbering is
    // done on copies. Where nothing was captured, the copy of a null node is null as well, and
    // loops over it do nothing.
    pugi::xml_document work;
    pugi::xml_node blocks = work.append_copy(m_blocks.document_element());
    pugi::xml_document styles;
    pugi::xml_node styleRoot = styles.append_copy(m_styles.document_element());
    pugi::xml_document footnotes, endnotes;
    pugi::xml_node footRoot = footnotes.append_copy(m_footnotes.document_element());
    pugi::xml_node endRoot = endnotes.append_copy(m_endnotes.document_element());

    // Parts, under names that the target does not use yet, with their own
    // relationships under their own ids.
    std::vector<QString> names(m_parts.size());
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        // setPart follows at once, so that the next uniquePartName already sees this name as
        // taken.
        names[i] = target.uniquePartName(m_parts[i].name);
        target.package().setPart(names[i], m_parts[i].bytes);
        if (target.contentType(names[i]) != m_parts[i].contentType)
            target.setContentType(names[i], m_parts[i].contentType);
    }
    // A second pass, because a relationship may name a part with a higher index, whose new name
    // must be known first. The ids stay as they were: the bytes are copied without being parsed
    // and still use them.
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        for (const Rel &r : m_parts[i].rels) {
            if (r.external || r.part < 0)
                target.addRelationship(names[i], r.type, r.target, r.external, r.id);
            else
                target.addRelationship(names[i], r.type,
                    DocxDocument::relativeTarget(names[i], names[std::size_t(r.part)]), false,
                    r.id);
        }
    }
    // Gives a scope's relationships new ids in fromPart, where the old ones may be in use for
    // something else, and writes them into tree. It must run before the content of tree is copied
    // into the target.
    auto mapRels = [&](const Scope &scope, const QString &fromPart, pugi::xml_node tree) {
        std::map<QString, QString> ids;
        for (const Rel &r : scope.rels) {
            if (!r.external && r.part < 0) {
                ids[r.id] = QString(); // what it named is not in the package
                continue;
            }
            const QString t = r.external
                ? r.target
                : DocxDocument::relativeTarget(fromPart, names[std::size_t(r.part)]);
            ids[r.id] = target.addRelationship(fromPart, r.type, t, r.external);
        }
        // Removing an attribute inside the walk would break the step to the next one, so those to
        // go are noted down first.
        std::vector<std::pair<pugi::xml_node, pugi::xml_attribute>> dead;
        eachElement(tree, [&](pugi::xml_node n) {
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                if (!isRelAttribute(a.name()))
                    continue;
                auto it = ids.find(qs(a.value()));
                if (it == ids.end())
                    continue;
                if (it->second.isEmpty())
                    dead.emplace_back(n, a);
                else
                    a.set_value(u8(it->second).c_str());
            }
        });
        for (auto &[n, a] : dead)
            n.remove_attribute(a);
    };
    mapRels(m_mainRels, target.mainPart(), blocks);

    // Lists under new numbers.
    if (pugi::xml_node numbering = m_numbering.document_element()) {
        QString part;
        pugi::xml_node root = targetRoot(target, QString::fromUtf16(docxtype::numbering),
            u"word/numbering.xml"_s, kNumberingType, "w:numbering", error, &part);
        if (!root)
            return {};
        copyDeclarations(numbering, root);
        // If the target's highest definition is 4, the fragment's first one, say 2, becomes 5, and
        // a w:num that pointed to 2 is made to point to 5 below.
        int nextAbstract = maxNumber(root, "w:abstractNum", "w:abstractNumId") + 1;
        int nextNum = maxNumber(root, "w:num", "w:numId") + 1;
        std::map<QString, QString> abstractIds, numIds;
        // The schema wants the definitions first, then the w:num elements, then the cleanup mark.
        // Both places are found before the loops add anything.
        pugi::xml_node firstNum = root.child("w:num");
        pugi::xml_node cleanup = root.child("w:numIdMacAtCleanup");
        for (pugi::xml_node a : numbering.children("w:abstractNum")) {
            const QString id = QString::number(nextAbstract++);
            abstractIds[qs(a.attribute("w:abstractNumId").value())] = id;
            pugi::xml_node copy = firstNum ? root.insert_copy_before(a, firstNum)
                : cleanup                  ? root.insert_copy_before(a, cleanup)
                                           : root.append_copy(a);
            copy.attribute("w:abstractNumId").set_value(u8(id).c_str());
        }
        for (pugi::xml_node n : numbering.children("w:num")) {
            const QString id = QString::number(nextNum++);
            numIds[qs(n.attribute("w:numId").value())] = id;
            pugi::xml_node copy =
                cleanup ? root.insert_copy_before(n, cleanup) : root.append_copy(n);
            copy.attribute("w:numId").set_value(u8(id).c_str());
            pugi::xml_attribute abs = copy.child("w:abstractNumId").attribute("w:val");
            auto it = abstractIds.find(qs(abs.value()));
            if (it != abstractIds.end())
                abs.set_value(u8(it->second).c_str());
        }
        // Done before styles and notes are copied into the target, so that the copies already
        // carry the new list numbers.
        for (pugi::xml_node tree : {blocks, styleRoot, footRoot, endRoot})
            renumber(tree, {"w:numId"}, "w:val", numIds);
        target.markChanged(part);
    }

    // Styles the target does not have.
    if (styleRoot.first_child()) {
        QString part;
        pugi::xml_node root = targetRoot(target, QString::fromUtf16(docxtype::styles),
            u"word/styles.xml"_s, kStylesType, "w:styles", error, &part);
        if (!root)
            return {};
        copyDeclarations(styleRoot, root);
        std::set<QString> have;
        for (pugi::xml_node s : root.children("w:style"))
            have.insert(qs(s.attribute("w:styleId").value()));
        for (pugi::xml_node s : styleRoot.children("w:style")) {
            // A style that the target has under the same id stays as it is, so the pasted text
            // takes on the target's look for it.
            if (!have.count(qs(s.attribute("w:styleId").value())))
                root.append_copy(s);
        }
        target.markChanged(part);
    }

    // Notes under new numbers.
    auto pasteNotes = [&](pugi::xml_node notes, bool foot, const Scope &scope) {
        if (!notes || !notes.first_child())
            return true;
        QString part;
        pugi::xml_node root =
            targetRoot(target, QString::fromUtf16(foot ? docxtype::footnotes : docxtype::endnotes),
                foot ? u"word/footnotes.xml"_s : u"word/endnotes.xml"_s,
                foot ? kFootnotesType : kEndnotesType, foot ? "w:footnotes" : "w:endnotes", error,
                &part);
        if (!root)
            return false;
        const char *noteName = foot ? "w:footnote" : "w:endnote";
        if (!root.child(noteName)) {
            // The separators a note part begins with.
            pugi::xml_node sep = root.append_child(noteName);
            sep.append_attribute("w:type") = "separator";
            sep.append_attribute("w:id") = "-1";
            sep.append_child("w:p").append_child("w:r").append_child("w:separator");
            pugi::xml_node cont = root.append_child(noteName);
            cont.append_attribute("w:type") = "continuationSeparator";
            cont.append_attribute("w:id") = "0";
            cont.append_child("w:p").append_child("w:r").append_child("w:continuationSeparator");
        }
        copyDeclarations(notes, root);
        mapRels(scope, part, notes);
        // A part made just now holds the separators -1 and 0, so its first new note gets 1; in a
        // part that already goes up to 3 it gets 4.
        int next = maxNumber(root, noteName, "w:id") + 1;
        std::map<QString, QString> ids;
        for (pugi::xml_node n : notes.children(noteName)) {
            const QString id = QString::number(next++);
            ids[qs(n.attribute("w:id").value())] = id;
            root.append_copy(n).attribute("w:id").set_value(u8(id).c_str());
        }
        renumber(blocks, {foot ? "w:footnoteReference" : "w:endnoteReference"}, "w:id", ids);
        target.markChanged(part);
        return true;
    };
    if (!pasteNotes(footRoot, true, m_footRels) || !pasteNotes(endRoot, false, m_endRels))
        return {};

    // Bookmarks and drawings are numbered through the whole document.
    pugi::xml_node body = target.body();
    // A bookmark's start and end get the same new number, so the pair stays together: if the
    // highest id in the body is 7, a single pasted bookmark 3 becomes 8 at both ends. The body is
    // searched before the blocks go in, so they are not counted themselves.
    std::map<QString, QString> marks;
    int nextMark = maxNumber(body, "w:bookmarkStart", "w:id") + 1;
    for (const QString &id : valuesOf(blocks, {"w:bookmarkStart"}, "w:id"))
        marks[id] = QString::number(nextMark++);
    renumber(blocks, {"w:bookmarkStart", "w:bookmarkEnd"}, "w:id", marks);
    int nextDrawing = maxNumber(body, "wp:docPr", "id") + 1;
    eachElement(blocks, [&](pugi::xml_node n) {
        if (named(n, "wp:docPr"))
            n.attribute("id").set_value(nextDrawing++);
    });
    copyDeclarations(blocks, target.mainXml().document_element());

    // The content itself: the first paragraph goes on in at.
    pugi::xml_node cursor = at;
    pugi::xml_node first = blocks.first_child();
    if (first && named(first, "w:p")) {
        const bool wasEmpty = docx::isEmptyParagraph(at);
        for (pugi::xml_node c = first.first_child(); c; c = c.next_sibling()) {
            if (!named(c, "w:pPr"))
                at.append_copy(c);
        }
        // An empty paragraph takes the formatting of the first pasted one; a paragraph with text
        // keeps its own. A section break in it is part of the target's layout, so it is saved in
        // keep before the properties that hold it are removed.
        if (wasEmpty) {
            const pugi::xml_node sect = at.child("w:pPr").child("w:sectPr");
            pugi::xml_document keep;
            if (sect)
                keep.append_copy(sect);
            at.remove_child("w:pPr");
            if (pugi::xml_node ppr = first.child("w:pPr"))
                at.prepend_copy(ppr);
            if (sect) {
                pugi::xml_node ppr =
                    at.child("w:pPr") ? at.child("w:pPr") : at.prepend_child("w:pPr");
                // A section break that came with the pasted paragraph gives way to the saved one,
                // as a paragraph can end only one section.
                ppr.remove_child("w:sectPr");
                ppr.append_copy(keep.first_child());
            }
        }
        first = first.next_sibling();
    }
    // Moving cursor on to each new block keeps their order. A fragment that begins with a table
    // leaves the text of at untouched and starts right behind it.
    for (pugi::xml_node b = first; b; b = b.next_sibling())
        cursor = cursor.parent().insert_copy_after(b, cursor);
    // The caller gets a paragraph to go on writing in, also when the last block is a table.
    if (!named(cursor, "w:p")) {
        pugi::xml_node p = cursor.parent().insert_child_after("w:p", cursor);
        cursor = p;
    }
    target.changed();
    return cursor;
}

} // namespace office
