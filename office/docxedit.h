#pragma once

#include <pugixml.hpp>

namespace office::docx {

// The paragraph at the end of the body, where new content goes: the last
// paragraph before the section properties (an empty one is added when the
// body ends with a table or holds no paragraph).
pugi::xml_node lastBodyParagraph(pugi::xml_node body);

// The kinds of break that can be put in at the end of a paragraph, by their
// numbers in the object model.
enum BreakType {
    SectionNextPage = 2,
    SectionContinuous = 3,
    SectionEvenPage = 4,
    SectionOddPage = 5,
    LineBreak = 6,
    PageBreak = 7,
    ColumnBreak = 8,
    TextWrappingBreak = 11,
};
bool isKnownBreak(int type);
// Puts a break at the end of paragraph; the paragraph where the text goes on
// (a section, page or column break ends the paragraph and begins a new one).
pugi::xml_node insertBreak(pugi::xml_node body, pugi::xml_node paragraph, int type);

// A new row above row, shaped like it (cell properties and paragraph
// formatting kept, content left out); the new row.
pugi::xml_node insertRowAbove(pugi::xml_node row);
// Deletes a row (the table goes with its last row) or a whole table.
void deleteRow(pugi::xml_node row);
void deleteTable(pugi::xml_node table);
// Empties a cell down to one paragraph keeping the first one's formatting;
// that paragraph.
pugi::xml_node clearCell(pugi::xml_node cell);

} // namespace office::docx
