#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringMatcher>

#include <pugixml.hpp>

#include <string>
#include <utility>
#include <vector>

namespace office {

inline QString qs(const char *utf8) { return QString::fromUtf8(utf8); }
inline std::string u8(const QString &s) { return s.toStdString(); }

} // namespace office

namespace office::docx {

// The text of a paragraph as the reader sees it, and where each character
// comes from: a run's text element, or one character that stands for a tab
// ("\t"), a line break ("\v"), a page or column break ("\f"), a picture or
// note mark (U+FFFC) and the like. Deleted text and field codes are left out.
struct Piece {
    pugi::xml_node node; // <w:t>, or the element of the one character
    pugi::xml_node run;
    int start = 0;
    int length = 0;
    bool isText = false;
};
QString paragraphText(pugi::xml_node p, std::vector<Piece> *pieces = nullptr);
// The pieces alone, when the text is known.
void paragraphPieces(pugi::xml_node p, std::vector<Piece> &pieces);

// The paragraphs of the main story in document order: the body's and those
// in its tables and content controls; never those of text boxes.
void storyParagraphs(pugi::xml_node body, std::vector<pugi::xml_node> &out);

// The top-level tables of the body (in content controls too), the rows of a
// table and the cells of a row.
std::vector<pugi::xml_node> bodyTables(pugi::xml_node body);
std::vector<pugi::xml_node> tableRows(pugi::xml_node table);
std::vector<pugi::xml_node> rowCells(pugi::xml_node row);
// The columns of a table: its grid, or its widest row when it has none.
int tableColumns(pugi::xml_node table);

// How a text is sought in paragraphs. Without wildcards the text is found
// literally (case by matchCase); "^t", "^l", "^^" and the other caret codes
// stand for their characters. With wildcards the pattern language is:
//   ?  one character       *  any run of characters (the shortest)
//   @  one or more of what stands before it     {n} {n,} {n,m} (or ";")
//   [abc] [a-z] [!a-z]  a character of (not of) a set
//   <  >  the start and the end of a word        ( )  a group
//   \c  the character c itself
// and is matched with letter case, whatever matchCase says.
struct Search {
    QString text;
    bool matchCase = false;
    bool wholeWord = false;
    bool wildcards = false;
};

class Matcher
{
public:
    // False with a Russian message when the pattern is not valid.
    bool compile(const Search &search, QString *error);
    // The spans [start, end) of the matches in text, left to right, not
    // overlapping, at most limit of them (< 0: all). Empty matches never count.
    // When folded() the text is to be given case-folded (QString::toCaseFolded,
    // which keeps every offset), so that letter case costs nothing per search.
    // Patterns never match a CR, so texts of paragraphs joined by CR are
    // searched in one pass (a literal that holds a CR must be checked).
    void find(QStringView text, std::vector<std::pair<int, int>> &spans, int limit = -1,
        qsizetype from = 0) const;
    bool folded() const { return !m_regex && m_case == Qt::CaseInsensitive; }

private:
    bool m_regex = false;
    bool m_wholeWord = false;
    QString m_plain;
    Qt::CaseSensitivity m_case = Qt::CaseInsensitive;
    QStringMatcher m_matcher;
    QRegularExpression m_re;
};

// Text folded for a search that ignores case: every character by itself,
// so offsets stay.
QString foldText(QStringView text);

// The pattern of a search as a regular expression; false with a message.
bool searchPattern(const Search &search, QString *pattern, QString *error);

// Replaces spans of a paragraph (left to right, not overlapping, as found in
// its text, whose pieces are given) with replacement. The replacement takes
// the place of the span's first character and the formatting of that run;
// the rest of the span leaves the other runs, and runs left empty go.
void replaceSpans(QStringView text, std::vector<Piece> &pieces,
    const std::vector<std::pair<int, int>> &spans, const QString &replacement);
// The text that a replacement shows in a paragraph's text once written
// (breaks as "\v", characters a document cannot hold left out).
QString visibleText(const QString &text);

// Appends text at the end of a cell or paragraph: CR LF, CR or LF begins a
// new paragraph like the last one; TAB, "\v" and "\f" become a tab, a line
// break and a page break. The text takes the formatting of the last text.
void appendText(pugi::xml_node container, const QString &text);

// Writes text into a run as its text elements, before the node before (at
// the end when null): TAB a tab, CR LF, CR, LF and "\v" a line break, "\f"
// a page break. Characters that a document cannot hold are left out.
void writeRunText(pugi::xml_node run, pugi::xml_node before, const QString &text);

// The text of a run of blocks for other programs: paragraphs end with CR,
// the cells of a table row are parted by TAB and a row ends with CR.
QString blocksText(pugi::xml_node parent);

// Copies a paragraph's own properties (a section end left out) into an
// empty new paragraph placed after it; the new paragraph.
pugi::xml_node newParagraphAfter(pugi::xml_node paragraph);

// Whether a run or paragraph holds nothing but its properties.
bool isBareRun(pugi::xml_node run);
bool isEmptyParagraph(pugi::xml_node paragraph);

} // namespace office::docx
