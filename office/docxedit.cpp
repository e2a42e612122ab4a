/*
 * Edits the paragraphs, tables and sections of a parsed word-processing body in place, as pugixml
 * nodes. Larger edits build on smaller ones: a new row is a copy whose cells are emptied one by
 * one, and deleting a table's last row goes on to delete the table and to make sure that its
 * container still ends with a paragraph. No state is kept between calls. The functions get nodes
 * and not the document, so telling the document of a change is left to the caller.
 */
#include "office/docxedit.h"

#include "office/docxtext.h"

#include <cstring>

namespace office::docx {

namespace {

bool named(pugi::xml_node n, const char *name) { return std::strcmp(n.name(), name) == 0; }

// Inserts child named name into a properties element at its place in the
// schema's order: before the first child that comes after it.
pugi::xml_node insertOrdered(pugi::xml_node parent, const char *name, const char *const *after)
{
    // The list after names what must follow the new child and ends with nullptr. With children
    // w:headerReference and w:pgSz, a w:type whose list holds w:pgSz lands between the two; with
    // no match it goes to the end.
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        for (const char *const *a = after; *a; ++a) {
            if (named(c, *a))
                return parent.insert_child_before(name, c);
        }
    }
    return parent.append_child(name);
}

pugi::xml_node paragraphProperties(pugi::xml_node p)
{
    if (pugi::xml_node ppr = p.child("w:pPr"))
        return ppr;
    // The schema wants the properties as the paragraph's first child, ahead of its runs.
    return p.prepend_child("w:pPr");
}

// The section properties in force at the end of the body.
pugi::xml_node bodySection(pugi::xml_node body)
{
    for (pugi::xml_node c = body.last_child(); c; c = c.previous_sibling()) {
        if (named(c, "w:sectPr"))
            return c;
        // Blank text and comments behind the last element are skipped, but an element of another
        // name ends the search: only the body's last element can be its section properties.
        if (c.type() == pugi::node_element)
            break;
    }
    return {};
}

const char *sectionTypeName(int type)
{
    switch (type) {
    case SectionContinuous:
        return "continuous";
    case SectionEvenPage:
        return "evenPage";
    case SectionOddPage:
        return "oddPage";
    default:
        return "nextPage";
    }
}

void sectionBreak(pugi::xml_node body, pugi::xml_node paragraph, int type)
{
    pugi::xml_node ppr = paragraphProperties(paragraph);
    static const char *const afterSect[] = {"w:pPrChange", nullptr};
    // The new element must start empty, as the loops below only add to it. insertBreak sees to
    // that by moving on to a fresh paragraph when this one already ends a section.
    pugi::xml_node sect = insertOrdered(ppr, "w:sectPr", afterSect);
    if (pugi::xml_node model = bodySection(body)) {
        for (pugi::xml_node c = model.first_child(); c; c = c.next_sibling()) {
            // The type is left out because this break sets its own below and the schema allows
            // only one; the record of a tracked change belongs to the model alone.
            if (!named(c, "w:type") && !named(c, "w:sectPrChange"))
                sect.append_copy(c);
        }
        for (pugi::xml_attribute a = model.first_attribute(); a; a = a.next_attribute())
            sect.append_copy(a);
    }
    static const char *const afterType[] = {"w:pgSz", "w:pgMar", "w:paperSrc", "w:pgBorders",
        "w:lnNumType", "w:pgNumType", "w:cols", "w:formProt", "w:vAlign", "w:noEndnote",
        "w:titlePg", "w:textDirection", "w:bidi", "w:rtlGutter", "w:docGrid", "w:printerSettings",
        nullptr};
    insertOrdered(sect, "w:type", afterType).append_attribute("w:val") = sectionTypeName(type);
}

} // namespace

pugi::xml_node lastBodyParagraph(pugi::xml_node body)
{
    pugi::xml_node last;
    for (pugi::xml_node c = body.last_child(); c; c = c.previous_sibling()) {
        if (c.type() != pugi::node_element || named(c, "w:sectPr"))
            continue;
        last = c;
        break;
    }
    if (last && named(last, "w:p"))
        return last;
    pugi::xml_node sect = bodySection(body);
    return sect ? body.insert_child_before("w:p", sect) : body.append_child("w:p");
}

bool isKnownBreak(int type)
{
    return (type >= SectionNextPage && type <= ColumnBreak) || type == TextWrappingBreak;
}

pugi::xml_node insertBreak(pugi::xml_node body, pugi::xml_node paragraph, int type)
{
    if (type >= SectionNextPage && type <= SectionOddPage) {
        if (paragraph.child("w:pPr").child("w:sectPr"))
            paragraph = newParagraphAfter(paragraph);
        // Made while paragraph still has no section properties, so none of this break's can be
        // carried over into the paragraph where the text goes on.
        pugi::xml_node next = newParagraphAfter(paragraph);
        sectionBreak(body, paragraph, type);
        return next;
    }
    pugi::xml_node br = paragraph.append_child("w:r").append_child("w:br");
    if (type == TextWrappingBreak)
        br.append_attribute("w:clear") = "all";
    if (type != PageBreak && type != ColumnBreak)
        return paragraph;
    // A page or column break ends its paragraph: what follows begins a new
    // one on the next page, with its own formatting.
    br.append_attribute("w:type") = type == PageBreak ? "page" : "column";
    return newParagraphAfter(paragraph);
}

pugi::xml_node clearCell(pugi::xml_node cell)
{
    pugi::xml_node first = cell.child("w:p");
    pugi::xml_node keep;
    if (first) {
        // The new paragraph is built beside the old one, which is still needed as the source of
        // the formatting; the loop below removes the old one with the rest.
        keep = cell.insert_child_before("w:p", first);
        if (pugi::xml_node ppr = first.child("w:pPr"))
            keep.append_copy(ppr);
        // New text takes the formatting of the cell's first text.
        pugi::xml_node rpr = first.child("w:r").child("w:rPr");
        // Formatting that the paragraph mark already has wins over that of the first run.
        if (rpr && !keep.child("w:pPr").child("w:rPr")) {
            pugi::xml_node ppr = paragraphProperties(keep);
            static const char *const afterRpr[] = {"w:sectPr", "w:pPrChange", nullptr};
            pugi::xml_node mark = insertOrdered(ppr, "w:rPr", afterRpr);
            for (pugi::xml_node c = rpr.first_child(); c; c = c.next_sibling())
                mark.append_copy(c);
        }
    }
    for (pugi::xml_node c = cell.first_child(); c;) {
        const pugi::xml_node next = c.next_sibling();
        if (c != keep && !named(c, "w:tcPr"))
            cell.remove_child(c);
        c = next;
    }
    if (!keep)
        keep = cell.append_child("w:p");
    return keep;
}

pugi::xml_node insertRowAbove(pugi::xml_node row)
{
    pugi::xml_node copy = row.parent().insert_copy_before(row, row);
    for (pugi::xml_node cell : rowCells(copy)) {
        clearCell(cell);
        // A cell that goes on a merge from above starts none of its own.
        if (pugi::xml_node vm = cell.child("w:tcPr").child("w:vMerge"))
            vm.remove_attribute("w:val");
    }
    return copy;
}

void deleteTable(pugi::xml_node table)
{
    pugi::xml_node parent = table.parent();
    parent.remove_child(table);
    // A cell ends with a paragraph, and a body holds at least one.
    if (named(parent, "w:tc") && !named(parent.last_child(), "w:p"))
        parent.append_child("w:p");
    if (named(parent, "w:body"))
        lastBodyParagraph(parent);
}

void deleteRow(pugi::xml_node row)
{
    pugi::xml_node table = row.parent();
    // The row may sit in a wrapper inside the table, so the table is looked for upwards, and
    // before the removal cuts the row off from it.
    while (table && !named(table, "w:tbl"))
        table = table.parent();
    row.parent().remove_child(row);
    if (table && tableRows(table).empty())
        deleteTable(table);
}

} // namespace office::docx
