/*
 * Keeps word-processing documents in memory and works on them through an application, its
 * documents and a selection. An application reads files into documents, owns them and tracks which
 * one is active. The selection acts on whichever document is active at the moment of the call, and
 * its position is stored in that document with the content's generation number. Edits go through
 * touched(), which moves the generation on, so a stored node is used only while the two numbers
 * agree. Copied blocks pass between documents through one clipboard for the process, and formats
 * other than docx go through a converter and a temporary folder.
 */
#include "office/wordmodel.h"

#include "core/codepage.h"
#include "core/wholefile.h"
#include "office/docxdocument.h"
#include "office/docxedit.h"
#include "office/docxfragment.h"
#include "office/docxtext.h"
#include "office/externaldoc.h"
#include "platform/files.h"
#include "platform/os.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace office {

namespace {

void setError(QString *error, const QString &text)
{
    // Callers that do not want the message may pass null, so messages in this file are set through
    // here instead of being assigned directly.
    if (error)
        *error = text;
}

std::vector<QPointer<WordApplication>> &runningList()
{
    // QPointer clears itself when its object is deleted, so an entry may be null and readers have
    // to test it.
    static std::vector<QPointer<WordApplication>> list;
    return list;
}

WordApplication::Factory &factory()
{
    static WordApplication::Factory f;
    return f;
}

std::shared_ptr<const DocxFragment> &clipboardSlot()
{
    // One slot serves all applications in the process, so a copy made in one can be pasted in
    // another. Shared ownership keeps a fragment alive for a paste in progress even if the slot is
    // refilled.
    static std::shared_ptr<const DocxFragment> slot;
    return slot;
}

bool isZip(const QByteArray &bytes)
{
    // The two ZIP signatures that can start an archive: the header of a first file, or the end
    // record of an archive with no entries.
    return bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06");
}

bool isPackageExtension(const QString &path)
{
    // The suffix is the part after the last dot, compared in lower case, so "Report.v2.DOCX"
    // counts as docx.
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == u"docx"_s || ext == u"docm"_s || ext == u"dotx"_s || ext == u"dotm"_s;
}

// A folder of the current user for temporary copies; empty when none.
QString privateFolder(QString *error)
{
    const QString base = platform::os().privateTempDir();
    if (base.isEmpty()) {
        setError(error, u"Нет временной папки для документа"_s);
        return {};
    }
    // Each call makes its own folder, so copies with the same file name do not collide. The caller
    // decides when to remove it.
    const QString folder = base + u'/' + u"doc-"_s + platform::uniqueStem();
    if (!QDir().mkpath(folder)) {
        setError(error, u"Не удалось создать временную папку "_s + folder);
        return {};
    }
    return folder;
}

// Makes relative and absolute spellings of one path compare equal; saveAs() builds its target the
// same way.
QString samePathKey(const QString &path) { return QFileInfo(path).absoluteFilePath(); }

} // namespace

// The texts of the main story's paragraphs, joined by CR (which no
// paragraph's text holds), and where each begins; kept while the document
// is unchanged by anything but the searches themselves, which keep them.
struct WordDocument::Story {
    // Generation of the content when the texts were taken. A different number makes findExecute()
    // rebuild everything below.
    quint64 generation = 0;
    std::vector<pugi::xml_node> paragraphs;
    QString text;
    QString folded; // case-folded, made on first need
    bool hasFolded = false;
    // The last entry is the length of the whole text. Paragraphs "ab" and "c" give the text
    // "ab\rc\r" and the offsets 0, 3, 5.
    std::vector<int> offsets; // paragraphs + 1 entries

    // The 1 taken off is the closing CR. With offsets 0, 3, 5 the lengths are 3-0-1 = 2 and 5-3-1
    // = 1.
    int length(std::size_t i) const { return offsets[i + 1] - offsets[i] - 1; }
};

// ---------------------------------------------------------------------------
// WordDocument

WordDocument::WordDocument(WordApplication *app, std::unique_ptr<DocxDocument> content)
    : m_app(app)
    , m_content(std::move(content))
    , m_story(std::make_unique<Story>())
{
    // Content as it was handed over counts as unchanged; isDirty() compares against this number.
    m_cleanGeneration = m_content->generation();
}

// Defined here because Story is a complete type only in this file, and the unique_ptr that holds
// it needs that to delete it.
WordDocument::~WordDocument() = default;

// Has to follow every change to the content. The new generation makes the cached texts and any
// selected node out of date; without it later calls would go on using nodes that may have been
// removed.
void WordDocument::touched()
{
    m_content->changed();
    m_saved = false;
}

// A document that has never been saved or opened from a file has no path and is dirty even when
// nothing was edited.
bool WordDocument::isDirty() const
{
    return m_path.isEmpty() || m_content->generation() != m_cleanGeneration;
}

int WordDocument::tableCount() const { return int(docx::bodyTables(m_content->body()).size()); }

// Tables are numbered from 1. The list is built anew on each call, so numbers shift after a
// deletion: once table 1 is gone, the former table 2 answers to 1. An empty node means failure,
// with the reason in error.
pugi::xml_node WordDocument::tableAt(int table, QString *error) const
{
    const std::vector<pugi::xml_node> tables = docx::bodyTables(m_content->body());
    if (table < 1 || table > int(tables.size())) {
        setError(error, u"В документе "_s + m_name + u" нет таблицы № "_s + QString::number(table));
        return {};
    }
    return tables[std::size_t(table - 1)];
}

// Rows are numbered from 1. When the table itself is missing, the message from tableAt() stands
// and no second one is added.
pugi::xml_node WordDocument::rowAt(int table, int row, QString *error) const
{
    const pugi::xml_node t = tableAt(table, error);
    if (!t)
        return {};
    const std::vector<pugi::xml_node> rows = docx::tableRows(t);
    if (row < 1 || row > int(rows.size())) {
        setError(error,
            u"В таблице № "_s + QString::number(table) + u" документа "_s + m_name
                + u" нет строки № "_s + QString::number(row));
        return {};
    }
    return rows[std::size_t(row - 1)];
}

// The column is the position of the cell within its own row, counted from 1, so rows with
// different numbers of cells accept different ranges.
pugi::xml_node WordDocument::cellAt(int table, int row, int column, QString *error) const
{
    const pugi::xml_node r = rowAt(table, row, error);
    if (!r)
        return {};
    const std::vector<pugi::xml_node> cells = docx::rowCells(r);
    if (column < 1 || column > int(cells.size())) {
        setError(error,
            u"В строке № "_s + QString::number(row) + u" таблицы № "_s + QString::number(table)
                + u" документа "_s + m_name + u" нет ячейки № "_s + QString::number(column));
        return {};
    }
    return cells[std::size_t(column - 1)];
}

// Gives -1 for a missing table, which keeps it apart from a table with no rows.
int WordDocument::rowCount(int table, QString *error) const
{
    const pugi::xml_node t = tableAt(table, error);
    return t ? int(docx::tableRows(t).size()) : -1;
}

int WordDocument::columnCount(int table, QString *error) const
{
    const pugi::xml_node t = tableAt(table, error);
    return t ? docx::tableColumns(t) : -1;
}

bool WordDocument::deleteTable(int table, QString *error)
{
    const pugi::xml_node t = tableAt(table, error);
    if (!t)
        return false;
    // The node is gone after this, and so are its rows and cells. touched() then marks a selection
    // inside the table as out of date.
    docx::deleteTable(t);
    touched();
    return true;
}

bool WordDocument::deleteRow(int table, int row, QString *error)
{
    const pugi::xml_node r = rowAt(table, row, error);
    if (!r)
        return false;
    docx::deleteRow(r);
    touched();
    return true;
}

// The text goes inside the cell, after what it already holds; no new cell is made.
bool WordDocument::insertAfterCell(
    int table, int row, int column, const QString &text, QString *error)
{
    const pugi::xml_node c = cellAt(table, row, column, error);
    if (!c)
        return false;
    docx::appendText(c, text);
    touched();
    return true;
}

QString WordDocument::text() const { return docx::blocksText(m_content->body()); }

// The package is built in memory first, so a failure to build it leaves an existing file at the
// path untouched.
bool WordDocument::writePackage(const QString &path, QString *error)
{
    QByteArray bytes;
    if (!m_content->toBytes(&bytes, error))
        return false;
    QString why;
    if (!core::writeWholeFile(path, bytes, &why)) {
        setError(error, u"Не удалось записать файл "_s + path + u": "_s + why);
        return false;
    }
    return true;
}

// Writes the document under a new name and goes on as that file: path, name and flags change only
// once the writing has succeeded. Docx is written directly; for the other formats a docx copy goes
// to a private folder and is converted from there.
bool WordDocument::saveAs(const QString &path, int format, QString *error)
{
    if (path.trimmed().isEmpty()) {
        setError(error, u"Не задано имя файла для записи документа"_s);
        return false;
    }
    const QString target = QFileInfo(path).absoluteFilePath();
    // Read-only protects just the file the document came from. Saving under another path is
    // allowed and lifts the flag, since the document then belongs to the new file.
    if (m_readOnly && !m_path.isEmpty() && samePathKey(m_path) == target) {
        setError(error, u"Документ "_s + m_name + u" открыт только для чтения"_s);
        return false;
    }
    // Stays empty for the formats that are written directly as a package; that is what the test
    // after the switch relies on.
    QString converterFormat;
    switch (format) {
    case wordformat::Document:
    case wordformat::DocumentDefault:
        break;
    case wordformat::Document97:
        converterFormat = u"doc"_s;
        break;
    case wordformat::Rtf:
        converterFormat = u"rtf"_s;
        break;
    case wordformat::Pdf:
        converterFormat = u"pdf"_s;
        break;
    case wordformat::OpenDocument:
        converterFormat = u"odt"_s;
        break;
    case wordformat::Xml2003:
        converterFormat = u"xml2003"_s;
        break;
    case wordformat::DosText:
        converterFormat = u"txt"_s;
        break;
    default:
        setError(error, u"Неизвестный формат записи документа: "_s + QString::number(format));
        return false;
    }
    if (converterFormat.isEmpty()) {
        // A template saved as a document becomes one.
        if (m_content->isTemplate())
            m_content->makeDocument();
        if (!writePackage(target, error))
            return false;
    } else {
        const QString folder = privateFolder(error);
        if (folder.isEmpty())
            return false;
        // The converter works from a file, so the current content, unsaved edits included, is
        // written out for it first.
        const QString source = folder + u"/document.docx"_s;
        if (!writePackage(source, error)) {
            QDir(folder).removeRecursively();
            return false;
        }
        bool ok = false;
        if (format == wordformat::DosText) {
            // Text in code page 866 with CR LF.
            const QString utf8 = folder + u"/document.txt"_s;
            // The converter's text is read back as UTF-8 and encoded again, so it goes to the
            // private folder and not straight to the target.
            ok = convertDocument(source, utf8, u"txt"_s, error);
            if (ok) {
                QFile f(utf8);
                ok = f.open(QIODevice::ReadOnly);
                QString text = ok ? QString::fromUtf8(f.readAll()) : QString();
                // A byte order mark belongs to the UTF-8 file and must not become a character of
                // the result.
                if (text.startsWith(QChar(0xFEFF)))
                    text.remove(0, 1);
                // Line ends are reduced to LF before being widened to CR LF. In a single step an
                // existing "\r\n" would turn into "\r\r\n".
                text.replace(u"\r\n"_s, u"\n"_s).replace(u'\n', u"\r\n"_s);
                QString why;
                // If the converted text could not be read, the target is not written at all, so an
                // empty text does not replace an existing file.
                ok = ok
                    && core::writeWholeFile(
                        target, core::encode(text, core::CodePage::Cp866), &why);
                if (!ok && error && error->isEmpty())
                    *error = u"Не удалось записать файл "_s + target + u": "_s + why;
            }
        } else {
            ok = convertDocument(source, target, converterFormat, error);
        }
        // Removed before the result is tested, so the temporary copy goes on failure as well as on
        // success.
        QDir(folder).removeRecursively();
        if (!ok)
            return false;
    }
    m_path = target;
    m_name = QFileInfo(target).fileName();
    m_readOnly = false;
    m_saved = true;
    // Taken last, so a generation change caused by turning a template into a document does not
    // leave the saved document dirty.
    m_cleanGeneration = m_content->generation();
    return true;
}

// Gives a file whose content matches the document: its own file when nothing has changed and the
// file still exists, otherwise a fresh docx copy. The copy's folder is left in place, because the
// path is handed on to be shown after this returns.
QString WordDocument::fileToShow(QString *error)
{
    if (!isDirty() && QFileInfo::exists(m_path))
        return m_path;
    const QString folder = privateFolder(error);
    if (folder.isEmpty())
        return {};
    // Cuts only the last extension, so "act.1.rtf" becomes "act.1.docx". A name such as ".rtf" has
    // nothing before the dot, and then the whole name is used.
    QString base = QFileInfo(m_name).completeBaseName();
    if (base.isEmpty())
        base = m_name;
    // A slash in the name would otherwise be read as a subfolder that does not exist.
    base.replace(u'/', u'_');
    const QString path = folder + u'/' + base + u".docx"_s;
    return writePackage(path, error) ? path : QString();
}

// Prints a temporary docx copy, so unsaved edits are included and the document's own path and
// saved state do not change.
bool WordDocument::printOut(const QString &printer, QString *error)
{
    const QString folder = privateFolder(error);
    if (folder.isEmpty())
        return false;
    QString base = QFileInfo(m_name).completeBaseName();
    if (base.isEmpty())
        base = u"document"_s;
    base.replace(u'/', u'_');
    const QString path = folder + u'/' + base + u".docx"_s;
    const bool ok = writePackage(path, error) && printDocument(path, printer, error);
    // The copy is deleted as soon as printDocument() returns, so that call has to be finished with
    // the file by then.
    QDir(folder).removeRecursively();
    return ok;
}

// ---------------------------------------------------------------------------
// WordSelection

WordDocument *WordSelection::document(QString *error) const
{
    // The active document is looked up on every call and not remembered, so activating another
    // document also switches to that document's own selection.
    if (!m_app->alive(error))
        return nullptr;
    WordDocument *doc = m_app->activeDocument();
    if (!doc)
        setError(error, u"Нет открытого документа"_s);
    return doc;
}

// Start needs no node, so it keeps its meaning after later edits even though its generation grows
// old. The unit has no effect.
bool WordSelection::homeKey(int unit, QString *error)
{
    WordDocument *doc = document(error);
    if (!doc)
        return false;
    (void)unit;
    doc->m_sel = {WordDocument::Sel::Start, {}, 0, doc->m_content->generation()};
    return true;
}

// Like Start, End is resolved when it is used: text added later still lies before it.
bool WordSelection::endKey(int unit, QString *error)
{
    WordDocument *doc = document(error);
    if (!doc)
        return false;
    (void)unit;
    doc->m_sel = {WordDocument::Sel::End, {}, 0, doc->m_content->generation()};
    return true;
}

bool WordSelection::wholeStory(QString *error)
{
    WordDocument *doc = document(error);
    if (!doc)
        return false;
    doc->m_sel = {WordDocument::Sel::Whole, {}, 0, doc->m_content->generation()};
    return true;
}

// Only extending from Start has an effect: homeKey() followed by a count of 3 with extend set
// selects the first three paragraphs. A count below 1 is taken as 1. In other cases the selection
// stays as it is and the call still succeeds.
bool WordSelection::moveDown(int unit, int count, int extend, QString *error)
{
    WordDocument *doc = document(error);
    if (!doc)
        return false;
    (void)unit;
    if (extend && doc->m_sel.kind == WordDocument::Sel::Start)
        doc->m_sel = {
            WordDocument::Sel::Lines, {}, std::max(1, count), doc->m_content->generation()};
    return true;
}

bool WordSelection::selectRow(int table, int row, QString *error)
{
    WordDocument *doc = document(error);
    if (!doc)
        return false;
    const pugi::xml_node r = doc->rowAt(table, row, error);
    if (!r)
        return false;
    // The node is stored with the generation it was found at; an edit made elsewhere before its
    // use makes it out of date.
    doc->m_sel = {WordDocument::Sel::Row, r, 0, doc->m_content->generation()};
    return true;
}

bool WordSelection::selectCell(int table, int row, int column, QString *error)
{
    WordDocument *doc = document(error);
    if (!doc)
        return false;
    const pugi::xml_node c = doc->cellAt(table, row, column, error);
    if (!c)
        return false;
    doc->m_sel = {WordDocument::Sel::Cell, c, 0, doc->m_content->generation()};
    return true;
}

namespace {

// The selection's node while the document is as it was when it was taken.
bool current(const WordDocument::Selection &sel, quint64 generation)
{
    // Has to be checked before sel.node is used. After an edit the node may have been removed from
    // the tree, and the handle cannot tell that by itself.
    return sel.generation == generation;
}

// The section properties are left out because they must stay in the body when its content is
// replaced. The result is a separate list, so a caller may remove the blocks while walking it.
std::vector<pugi::xml_node> bodyBlocks(pugi::xml_node body)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && std::strcmp(c.name(), "w:sectPr") != 0)
            out.push_back(c);
    }
    return out;
}

// An empty paragraph in front of everything in the body.
pugi::xml_node newFirstParagraph(pugi::xml_node body)
{
    // With no blocks there is nothing to insert in front of, so the body's last paragraph is asked
    // for instead.
    const std::vector<pugi::xml_node> blocks = bodyBlocks(body);
    return blocks.empty() ? docx::lastBodyParagraph(body)
                          : body.insert_child_before("w:p", blocks.front());
}

// Climbs from the inner node to the root; a node counts as containing itself, which lets an
// insertion paragraph match in findExecute().
bool contains(pugi::xml_node outer, pugi::xml_node inner)
{
    for (pugi::xml_node n = inner; n; n = n.parent()) {
        if (n == outer)
            return true;
    }
    return false;
}

} // namespace

// Collects the selected blocks into a fragment for the shared clipboard. The document and its
// selection are not changed.
bool WordSelection::copy(QString *error)
{
    WordDocument *doc = document(error);
    if (!doc)
        return false;
    DocxDocument &content = *doc->m_content;
    WordDocument::Selection sel = doc->m_sel;
    // A kind that depends on a node falls back to a plain cursor once the node is out of date.
    // Whole and Lines are read from the body anew and need no such check.
    if (!current(sel, content.generation())
        && (sel.kind == WordDocument::Sel::Row || sel.kind == WordDocument::Sel::Cell
            || sel.kind == WordDocument::Sel::Insertion))
        sel.kind = WordDocument::Sel::Start;
    std::vector<pugi::xml_node> blocks;
    switch (sel.kind) {
    case WordDocument::Sel::Whole:
        blocks = bodyBlocks(content.body());
        break;
    case WordDocument::Sel::Lines: {
        std::vector<pugi::xml_node> paragraphs;
        docx::storyParagraphs(content.body(), paragraphs);
        // Stops at the end of the story when the selection asks for more paragraphs than there
        // are.
        for (int i = 0; i < sel.count && i < int(paragraphs.size()); ++i)
            blocks.push_back(paragraphs[std::size_t(i)]);
        break;
    }
    case WordDocument::Sel::Cell:
        // Only paragraphs and tables are taken; the cell's own properties stay behind, as they
        // have no meaning outside a cell.
        for (pugi::xml_node c = sel.node.first_child(); c; c = c.next_sibling()) {
            if (std::strcmp(c.name(), "w:p") == 0 || std::strcmp(c.name(), "w:tbl") == 0)
                blocks.push_back(c);
        }
        break;
    case WordDocument::Sel::Row:
        setError(error, u"Строку таблицы нельзя скопировать отдельно от таблицы"_s);
        return false;
    default:
        break; // a cursor selects nothing
    }
    // Reached with no blocks too: copying at a mere cursor replaces what the clipboard held
    // before.
    WordApplication::setClipboard(DocxFragment::copy(content, blocks));
    return true;
}

// Finds the paragraph to paste at from the kind of selection, lets the fragment insert itself
// there and leaves the cursor at the end of what was inserted. Several pastes in a row therefore
// follow one another.
bool WordSelection::pasteAndFormat(int type, QString *error)
{
    (void)type; // the source formatting is always kept
    WordDocument *doc = document(error);
    if (!doc)
        return false;
    const std::shared_ptr<const DocxFragment> clip = WordApplication::clipboard();
    if (!clip || clip->isEmpty()) {
        setError(error, u"Нечего вставить: буфер документов пуст"_s);
        return false;
    }
    DocxDocument &content = *doc->m_content;
    pugi::xml_node body = content.body();
    WordDocument::Selection sel = doc->m_sel;
    // With an outdated generation, Start and Whole keep their meaning because they use no node.
    // The other kinds become End, so the text goes to the end of the document and not to a node
    // that may be gone.
    if (!current(sel, content.generation()) && sel.kind != WordDocument::Sel::Whole)
        sel.kind = sel.kind == WordDocument::Sel::Start ? WordDocument::Sel::Start
                                                        : WordDocument::Sel::End;
    pugi::xml_node at;
    switch (sel.kind) {
    case WordDocument::Sel::Start: {
        at = newFirstParagraph(body);
        break;
    }
    case WordDocument::Sel::Whole:
        // Pasting over the whole story replaces it: the blocks go, the section properties stay,
        // and a paragraph to paste at is then obtained from the body.
        for (pugi::xml_node b : bodyBlocks(body))
            body.remove_child(b);
        at = docx::lastBodyParagraph(body);
        break;
    case WordDocument::Sel::Cell:
        at = docx::clearCell(sel.node);
        break;
    case WordDocument::Sel::Insertion:
        at = sel.node;
        break;
    case WordDocument::Sel::Row:
        setError(error, u"Вставка на место строки таблицы не поддерживается"_s);
        return false;
    default:
        at = docx::lastBodyParagraph(body);
        break;
    }
    const pugi::xml_node end = clip->paste(content, at, error);
    if (!end)
        return false;
    doc->touched();
    // Recorded after touched(), so it carries the new generation; taken earlier, it would be out
    // of date at once.
    doc->m_sel = {WordDocument::Sel::Insertion, end, 0, content.generation()};
    return true;
}

bool WordSelection::insertBreak(int type, QString *error)
{
    WordDocument *doc = document(error);
    if (!doc)
        return false;
    // Checked before any paragraph is added, so an unknown type leaves the document unchanged.
    if (!docx::isKnownBreak(type)) {
        setError(error, u"Неизвестный вид разрыва: "_s + QString::number(type));
        return false;
    }
    DocxDocument &content = *doc->m_content;
    const WordDocument::Selection &sel = doc->m_sel;
    pugi::xml_node at;
    // Only a valid insertion point or Start decides the place; any other selection, a cell or row
    // included, puts the break at the end of the body.
    if (sel.kind == WordDocument::Sel::Insertion && current(sel, content.generation()))
        at = sel.node;
    else if (sel.kind == WordDocument::Sel::Start)
        at = newFirstParagraph(content.body());
    else
        at = docx::lastBodyParagraph(content.body());
    const pugi::xml_node next = docx::insertBreak(content.body(), at, type);
    doc->touched();
    doc->m_sel = {WordDocument::Sel::Insertion, next, 0, content.generation()};
    return true;
}

// Adds a paragraph at the cursor and moves the cursor into it. An outdated cell or insertion point
// falls through to the end of the body.
bool WordSelection::typeParagraph(QString *error)
{
    WordDocument *doc = document(error);
    if (!doc)
        return false;
    DocxDocument &content = *doc->m_content;
    const WordDocument::Selection sel = doc->m_sel;
    const bool live = current(sel, content.generation());
    pugi::xml_node at;
    if (live && sel.kind == WordDocument::Sel::Cell) {
        // A selected cell is replaced by the new paragraph mark.
        at = docx::clearCell(sel.node);
    } else if (live && sel.kind == WordDocument::Sel::Insertion) {
        at = sel.node;
    } else if (sel.kind == WordDocument::Sel::Start) {
        // A paragraph mark at the very start: an empty paragraph in front.
        newFirstParagraph(content.body());
        doc->touched();
        // The cursor stays at the start, so repeated calls keep adding empty paragraphs in front.
        doc->m_sel = {WordDocument::Sel::Start, {}, 0, content.generation()};
        return true;
    } else {
        at = docx::lastBodyParagraph(content.body());
    }
    const pugi::xml_node next = docx::newParagraphAfter(at);
    doc->touched();
    doc->m_sel = {WordDocument::Sel::Insertion, next, 0, content.generation()};
    return true;
}

bool WordSelection::insertRows(int count, QString *error)
{
    WordDocument *doc = document(error);
    if (!doc)
        return false;
    DocxDocument &content = *doc->m_content;
    const WordDocument::Selection sel = doc->m_sel;
    if (sel.kind != WordDocument::Sel::Row || !current(sel, content.generation())) {
        setError(error, u"Строки вставляются только над выделенной строкой таблицы"_s);
        return false;
    }
    pugi::xml_node row = sel.node;
    // A count below 1 still inserts one row. Each pass works from the row the previous one
    // returned, and the last of them becomes the selection.
    for (int i = 0; i < std::max(1, count); ++i)
        row = docx::insertRowAbove(row);
    doc->touched();
    doc->m_sel = {WordDocument::Sel::Row, row, 0, content.generation()};
    return true;
}

// Searches the cached text of the story from the selection to the end of the document. A replace
// value of 0 only tests for a match, 2 replaces all matches and any other value replaces the
// first. False means either nothing found or a failure; only a failure sets error. The selection
// is not moved to the match.
bool WordSelection::findExecute(const WordFind &find, QString *error, int *replaced)
{
    if (replaced)
        *replaced = 0;
    WordDocument *doc = document(error);
    if (!doc)
        return false;
    docx::Matcher matcher;
    if (!matcher.compile(
            {find.findText, find.matchCase, find.matchWholeWord, find.matchWildcards}, error))
        return false;
    DocxDocument &content = *doc->m_content;
    WordDocument::Story &story = *doc->m_story;
    // Reading all runs is the costly part, so it is done only after an edit other than this
    // method's own replacements.
    if (story.generation != content.generation()) {
        story.paragraphs.clear();
        docx::storyParagraphs(content.body(), story.paragraphs);
        story.text.clear();
        story.offsets.clear();
        for (pugi::xml_node p : story.paragraphs) {
            story.offsets.push_back(int(story.text.size()));
            story.text += docx::paragraphText(p);
            story.text += u'\r';
        }
        story.offsets.push_back(int(story.text.size()));
        story.generation = content.generation();
        story.hasFolded = false;
    }
    const bool folded = matcher.folded();
    if (folded && !story.hasFolded) {
        story.folded = docx::foldText(story.text);
        story.hasFolded = true;
    }
    // Matches found in the folded text are applied to the plain one by the same offsets, so
    // folding has to keep the length and place of each character.
    const QString &searched = folded ? story.folded : story.text;
    // Where the search begins.
    const WordDocument::Selection &sel = doc->m_sel;
    std::size_t from = 0;
    // From the end there is nothing left to search, and the result is simply not found.
    if (sel.kind == WordDocument::Sel::End)
        from = story.paragraphs.size();
    else if (current(sel, content.generation()) && sel.node) {
        // Moves to the first paragraph inside the selected row or cell, or to the insertion
        // paragraph itself. This sets only where the search begins; it runs on past the selection.
        while (from < story.paragraphs.size() && !contains(sel.node, story.paragraphs[from]))
            ++from;
    }
    const int limit = find.replace == 2 ? -1 : 1;
    // The matches in one pass, each inside one paragraph.
    std::vector<std::pair<int, int>> all, spans;
    // All matches are collected and the limit is applied in the loop below, because a match that
    // crosses a paragraph end is dropped there and must not use up the single one allowed.
    if (from < story.paragraphs.size())
        matcher.find(searched, all, -1, story.offsets[from]);
    std::vector<std::pair<std::size_t, std::pair<int, int>>> hits; // paragraph, span in it
    std::size_t p = from;
    for (const auto &[s0, e0] : all) {
        // Matches come in rising order, so the paragraph index only moves forward. With offsets 0,
        // 3, 5 a match at 3..4 advances to paragraph 1 and is stored there as 0..1.
        while (p + 1 < story.paragraphs.size() && story.offsets[p + 1] <= s0)
            ++p;
        const int base = story.offsets[p];
        if (e0 > base + story.length(p))
            continue; // runs over the end of the paragraph
        hits.push_back({p, {s0 - base, e0 - base}});
        if (limit > 0 && int(hits.size()) >= limit)
            break;
    }
    const int found = int(hits.size());
    if (find.replace != 0 && !hits.empty()) {
        std::vector<docx::Piece> pieces;
        for (std::size_t h = 0; h < hits.size();) {
            const std::size_t i = hits[h].first;
            spans.clear();
            // All spans of one paragraph are replaced in one call, since they are measured in its
            // text as it was before any replacement.
            for (; h < hits.size() && hits[h].first == i; ++h)
                spans.push_back(hits[h].second);
            docx::paragraphPieces(story.paragraphs[i], pieces);
            docx::replaceSpans(QStringView(story.text).mid(story.offsets[i], story.length(i)),
                pieces, spans, find.replaceWith);
        }
        // The texts follow the replacements without reading the runs again:
        // one pass that copies what lies between the matches.
        const QString shown = docx::visibleText(find.replaceWith);
        const QString shownFolded = story.hasFolded ? docx::foldText(shown) : QString();
        // Length change per match is this minus the matched length. The text is counted as it will
        // read in the document, which is why visibleText() is applied first.
        const int grow = int(shown.size());
        QString text, foldedText;
        text.reserve(story.text.size() + qsizetype(hits.size()) * grow);
        if (story.hasFolded)
            foldedText.reserve(text.capacity());
        std::vector<int> offsets(story.offsets.size());
        int copied = 0;
        int delta = 0;
        std::size_t next = 0;
        for (std::size_t i = 0; i + 1 < story.offsets.size(); ++i) {
            // Replacing "b" by "xyz" in "ab\rab\r" with offsets 0, 3, 6: the first match makes
            // delta 2, so paragraph 1 begins at 5. The second makes it 4, and the end moves from 6
            // to 10, the length of "axyz\raxyz\r".
            offsets[i] = story.offsets[i] + delta;
            for (; next < hits.size() && hits[next].first == i; ++next) {
                const int s0 = story.offsets[i] + hits[next].second.first;
                const int e0 = story.offsets[i] + hits[next].second.second;
                text += QStringView(story.text).mid(copied, s0 - copied);
                text += shown;
                // The folded text is carried along in step, so the next search that ignores case
                // need not fold the whole story again.
                if (story.hasFolded) {
                    foldedText += QStringView(story.folded).mid(copied, s0 - copied);
                    foldedText += shownFolded;
                }
                copied = e0;
                delta += grow - (e0 - s0);
            }
        }
        // Copies what follows the last match, closing CR included.
        text += QStringView(story.text).mid(copied);
        if (story.hasFolded)
            foldedText += QStringView(story.folded).mid(copied);
        offsets.back() = story.offsets.back() + delta;
        story.text = std::move(text);
        story.folded = std::move(foldedText);
        story.offsets = std::move(offsets);
    }
    if (found > 0 && find.replace != 0) {
        // Has to be read before touched(), which changes the generation and would make any
        // selection look out of date.
        const bool selectionHeld = current(sel, content.generation());
        doc->touched();
        // Replacing changes runs only: the paragraphs, rows and cells are
        // the same ones, so the texts and the selection stay valid.
        story.generation = content.generation();
        if (selectionHeld)
            doc->m_sel.generation = content.generation();
        // Set only when replacing; a plain search that finds something leaves it at 0.
        if (replaced)
            *replaced = found;
    }
    return found > 0;
}

// Gives empty text when no document is active, for a cursor or a row, and for a cell whose
// document has changed since it was selected. Whole and Lines read the current content.
QString WordSelection::text() const
{
    WordDocument *doc = document(nullptr);
    if (!doc)
        return {};
    const WordDocument::Selection &sel = doc->m_sel;
    const bool live = current(sel, doc->m_content->generation());
    switch (sel.kind) {
    case WordDocument::Sel::Whole:
        return doc->text();
    case WordDocument::Sel::Cell:
        return live ? docx::blocksText(sel.node) : QString();
    case WordDocument::Sel::Lines: {
        std::vector<pugi::xml_node> paragraphs;
        docx::storyParagraphs(doc->m_content->body(), paragraphs);
        QString out;
        for (int i = 0; i < sel.count && i < int(paragraphs.size()); ++i)
            out += docx::paragraphText(paragraphs[std::size_t(i)]) + u'\r';
        return out;
    }
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------
// WordApplication

WordApplication::WordApplication()
    : QObject(QCoreApplication::instance())
{
    // The parent is the program's QCoreApplication object, so an application that is never told to
    // quit is deleted along with it.
    setObjectName(u"word.application"_s);
    m_printer = platform::os().defaultPrinter();
}

WordApplication::~WordApplication()
{
    auto &list = runningList();
    // The QPointer to this object is cleared only in the QObject destructor, which runs later, so
    // the comparison with this still works here.
    list.erase(std::remove_if(list.begin(), list.end(),
                   [this](const QPointer<WordApplication> &p) { return p.isNull() || p == this; }),
        list.end());
}

// Uses the installed factory if there is one. A factory may give null, and then nothing is
// registered and the caller gets the null.
WordApplication *WordApplication::create()
{
    WordApplication *app = factory() ? factory()() : new WordApplication;
    if (app)
        runningList().push_back(app);
    return app;
}

// Returns the previous factory so that the caller can put it back; an empty one restores the
// built-in class.
WordApplication::Factory WordApplication::setFactory(Factory f)
{
    Factory previous = std::move(factory());
    factory() = std::move(f);
    return previous;
}

std::vector<WordApplication *> WordApplication::running()
{
    std::vector<WordApplication *> out;
    for (const QPointer<WordApplication> &p : runningList()) {
        // quit() only schedules deletion, so an application that has ended can still be in the
        // list and is left out here.
        if (p && p->isRunning())
            out.push_back(p);
    }
    return out;
}

bool WordApplication::alive(QString *error) const
{
    if (m_running)
        return true;
    setError(error, u"Приложение документов уже закрыто"_s);
    return false;
}

// Documents are numbered from 1 in the order they were opened, whatever order they were activated
// in. Outside that range the result is null.
WordDocument *WordApplication::document(int index) const
{
    return index >= 1 && index <= documentCount() ? m_documents[std::size_t(index - 1)].get()
                                                  : nullptr;
}

// Ignores case and spaces around the given name. If two documents share a name, the one opened
// first is found.
WordDocument *WordApplication::document(const QString &name) const
{
    for (const auto &d : m_documents) {
        if (d->name().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return d.get();
    }
    return nullptr;
}

// The last entry of the activation order is the active document, so closing it brings back the one
// used before it.
WordDocument *WordApplication::activeDocument() const
{
    return m_order.empty() ? nullptr : m_order.back();
}

// m_documents owns the document, while m_order holds a plain pointer to the same object; both
// lists must gain and lose it together. A new document becomes active.
WordDocument *WordApplication::adopt(std::unique_ptr<WordDocument> doc)
{
    WordDocument *raw = doc.get();
    m_documents.push_back(std::move(doc));
    m_order.push_back(raw);
    return raw;
}

// Reads the whole file into memory and closes it, so an open document does not hold its file.
// Formats that are not packages are converted to a docx in a private folder first.
std::unique_ptr<DocxDocument> WordApplication::readDocument(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, u"Не удалось открыть файл "_s + path + u": "_s + f.errorString());
        return nullptr;
    }
    QByteArray bytes = f.readAll();
    f.close();
    if (isZip(bytes) || isPackageExtension(path))
        return DocxDocument::load(std::move(bytes), path, error);
    // Another format: read through the converter.
    const QString folder = privateFolder(error);
    if (folder.isEmpty())
        return nullptr;
    const QString converted = folder + u"/document.docx"_s;
    std::unique_ptr<DocxDocument> doc;
    if (convertDocument(path, converted, u"docx"_s, error)) {
        QFile c(converted);
        if (c.open(QIODevice::ReadOnly))
            doc = DocxDocument::load(c.readAll(), path, error);
        else
            setError(error, u"Не удалось прочитать преобразованный файл "_s + path);
    }
    // The converted bytes are already loaded by now, so the folder is not needed any longer
    // whether loading worked or not.
    QDir(folder).removeRecursively();
    return doc;
}

WordDocument *WordApplication::addDocument(const QString &templatePath, QString *error)
{
    if (!alive(error))
        return nullptr;
    std::unique_ptr<DocxDocument> content;
    if (templatePath.isEmpty()) {
        content = DocxDocument::blank();
    } else {
        content = readDocument(templatePath, error);
        if (!content)
            return nullptr;
        // The result is a new document based on the file. Its path stays empty, so it counts as
        // unsaved and is not tied to the template.
        content->makeDocument();
    }
    std::unique_ptr<WordDocument> doc(new WordDocument(this, std::move(content)));
    // The counter moves only after the content was read, so a failed template uses up no number.
    doc->m_name = u"Документ"_s + QString::number(++m_newCount);
    return adopt(std::move(doc));
}

WordDocument *WordApplication::openDocument(const QString &path, bool readOnly, QString *error)
{
    if (!alive(error))
        return nullptr;
    std::unique_ptr<DocxDocument> content = readDocument(path, error);
    if (!content)
        return nullptr;
    std::unique_ptr<WordDocument> doc(new WordDocument(this, std::move(content)));
    doc->m_path = QFileInfo(path).absoluteFilePath();
    doc->m_name = QFileInfo(path).fileName();
    doc->m_readOnly = readOnly;
    return adopt(std::move(doc));
}

// Drops the document without asking about unsaved changes; the caller has to save first. Pointers
// to it are invalid afterwards.
bool WordApplication::closeDocument(WordDocument *doc, QString *error)
{
    if (!alive(error))
        return false;
    auto it = std::find_if(m_documents.begin(), m_documents.end(),
        [doc](const std::unique_ptr<WordDocument> &d) { return d.get() == doc; });
    if (!doc || it == m_documents.end()) {
        setError(error, u"Документ уже закрыт"_s);
        return false;
    }
    // The plain pointer leaves the order before the owning entry is erased, so m_order at no time
    // points to a destroyed document.
    m_order.erase(std::remove(m_order.begin(), m_order.end(), doc), m_order.end());
    m_documents.erase(it);
    return true;
}

bool WordApplication::activate(WordDocument *doc, QString *error)
{
    if (!alive(error))
        return false;
    auto it = std::find(m_order.begin(), m_order.end(), doc);
    if (!doc || it == m_order.end()) {
        setError(error, u"Документ не открыт"_s);
        return false;
    }
    // Moves the document to the end: with the order A, B, C, activating A gives B, C, A.
    m_order.erase(it);
    m_order.push_back(doc);
    return true;
}

// Showing hands each document not yet shown to showDocument() as a file. Hiding only clears the
// flag and closes nothing.
bool WordApplication::setVisible(bool visible, QString *error)
{
    if (!alive(error))
        return false;
    m_visible = visible;
    if (!visible)
        return true;
    for (const auto &d : m_documents) {
        if (d->m_shown)
            continue;
        const QString file = d->fileToShow(error);
        if (file.isEmpty() || !showDocument(file, error))
            return false;
        // Marked one by one, so after a failure a second call goes on with the document that
        // failed and does not show the earlier ones again.
        d->m_shown = true;
    }
    return true;
}

bool WordApplication::quit(QString *error)
{
    if (!alive(error))
        return false;
    m_order.clear();
    m_documents.clear();
    m_running = false;
    // Deletion waits for the event loop, so a caller still holding the pointer right after
    // quitting gets the "already closed" error from alive() and not a destroyed object.
    deleteLater();
    return true;
}

QString WordApplication::selectionText() const
{
    return m_running ? m_selection.text() : QString();
}

std::shared_ptr<const DocxFragment> WordApplication::clipboard() { return clipboardSlot(); }

void WordApplication::setClipboard(std::shared_ptr<const DocxFragment> fragment)
{
    // Replaces the fragment for all applications at once; one still held by a running paste lives
    // until that holder lets go.
    clipboardSlot() = std::move(fragment);
}

} // namespace office
