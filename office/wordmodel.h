#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace office {

class DocxDocument;
class DocxFragment;
class WordApplication;

// Save formats, by their numbers in the object model.
namespace wordformat {
enum : int {
    Document97 = 0, // through the converter
    DosText = 4, // text in code page 866 with CR LF
    Rtf = 6,
    Xml2003 = 11,
    Document = 12, // the package itself
    DocumentDefault = 16,
    Pdf = 17,
    OpenDocument = 23,
};
}

// What a search and its replacement ask, as Find.Execute takes it.
struct WordFind {
    QString findText;
    bool matchCase = false;
    bool matchWholeWord = false;
    bool matchWildcards = false;
    bool matchSoundsLike = false; // not used by the program: ignored
    bool matchAllWordForms = false; // likewise
    bool forward = true;
    int wrap = 0; // 0: stop at the end
    bool format = false;
    QString replaceWith;
    int replace = 0; // 0 find only, 1 the first, 2 every occurrence
};

// One open document: a package file read into memory and edited there.
// Saving writes a temporary file in the target's folder and renames it over
// the old one, so a failed save leaves an existing file whole.
class WordDocument
{
public:
    ~WordDocument();
    WordDocument(const WordDocument &) = delete;
    WordDocument &operator=(const WordDocument &) = delete;

    WordApplication *application() const { return m_app; }
    // The file name with its extension, or "Документ<n>" for a new one.
    QString name() const { return m_name; }
    // The full path, or the name for a new document.
    QString fullName() const { return m_path.isEmpty() ? m_name : m_path; }
    bool isReadOnly() const { return m_readOnly; }
    // The saved mark: false after a change, true after a save or when set.
    bool saved() const { return m_saved; }
    void setSaved(bool saved) { m_saved = saved; }
    bool showGrammaticalErrors() const { return m_grammar; }
    void setShowGrammaticalErrors(bool on) { m_grammar = on; }
    bool showSpellingErrors() const { return m_spelling; }
    void setShowSpellingErrors(bool on) { m_spelling = on; }

    // Tables (1-based, as the object model numbers them). Each call that
    // names a table, row or cell that does not exist fails with a message.
    int tableCount() const;
    int rowCount(int table, QString *error) const; // -1 on failure
    int columnCount(int table, QString *error) const;
    bool deleteTable(int table, QString *error);
    bool deleteRow(int table, int row, QString *error);
    // Cell(row, column).Range.InsertAfter(text).
    bool insertAfterCell(int table, int row, int column, const QString &text, QString *error);

    // SaveAs with a format number (see wordformat). The document takes the
    // new name and is marked saved.
    bool saveAs(const QString &path, int format, QString *error);
    // Prints on a printer of the system.
    bool printOut(const QString &printer, QString *error);

    // The text of the document (paragraphs ended by CR, cells by TAB).
    QString text() const;
    DocxDocument &content() { return *m_content; }

    // Where the document's selection is (the selection's own state).
    enum class Sel { Start, End, Whole, Lines, Row, Cell, Insertion };
    struct Selection {
        Sel kind = Sel::Start;
        pugi::xml_node node; // valid while the generation holds
        int count = 0;
        quint64 generation = 0;
    };

private:
    friend class WordApplication;
    friend class WordSelection;
    WordDocument(WordApplication *app, std::unique_ptr<DocxDocument> content);

    pugi::xml_node tableAt(int table, QString *error) const;
    pugi::xml_node rowAt(int table, int row, QString *error) const;
    pugi::xml_node cellAt(int table, int row, int column, QString *error) const;
    void touched(); // after a change
    bool isDirty() const;
    // The file that shows the document as it is now (the document's own
    // file while unchanged, else a copy in a private folder).
    QString fileToShow(QString *error);
    bool writePackage(const QString &path, QString *error);

    WordApplication *m_app;
    std::unique_ptr<DocxDocument> m_content;
    QString m_name;
    QString m_path;
    bool m_readOnly = false;
    bool m_saved = true;
    bool m_grammar = true;
    bool m_spelling = true;
    bool m_shown = false;
    quint64 m_cleanGeneration = 0;
    Selection m_sel;
    // Paragraph texts of the main story, kept between searches.
    struct Story;
    std::unique_ptr<Story> m_story;
};

// The selection of the active document, as the object model's Selection.
class WordSelection
{
public:
    explicit WordSelection(WordApplication *app)
        : m_app(app)
    {
    }

    // Unit 6 is the whole story: the cursor to its start or its end.
    bool homeKey(int unit, QString *error);
    bool endKey(int unit, QString *error);
    bool wholeStory(QString *error);
    // Unit 5 lines: with extend, the selection grows over the first lines.
    bool moveDown(int unit, int count, int extend, QString *error);
    // Copies the selection to the program's clipboard of documents.
    bool copy(QString *error);
    // Pastes the clipboard at the selection keeping the source formatting
    // (type 16); the cursor ends after the pasted content.
    bool pasteAndFormat(int type, QString *error);
    // A break of a kind of docx::BreakType at the selection's end.
    bool insertBreak(int type, QString *error);
    bool typeParagraph(QString *error);
    // Rows above the selected row (Rows(y).Select first).
    bool insertRows(int count, QString *error);
    bool selectRow(int table, int row, QString *error);
    bool selectCell(int table, int row, int column, QString *error);
    // Find.Execute on the story from the selection on; true when found.
    bool findExecute(const WordFind &find, QString *error, int *replaced = nullptr);
    // The text of the selection.
    QString text() const;

private:
    WordDocument *document(QString *error) const;
    WordApplication *m_app;
};

// The application: its documents, the active one and the selection.
// It lives until quit; callers hold it by QPointer through the program's
// values. objectName "word.application".
class WordApplication : public QObject
{
    Q_OBJECT
    // The text of the active document's selection, for the workbook side.
    Q_PROPERTY(QString SelectionText READ selectionText)
public:
    // A new application (null when none can be made: see setFactory).
    static WordApplication *create();
    // Tests make the creation fail (a factory returning null) and back.
    using Factory = std::function<WordApplication *()>;
    static Factory setFactory(Factory factory);
    // Applications made and not yet quit.
    static std::vector<WordApplication *> running();
    ~WordApplication() override;

    bool isRunning() const { return m_running; }
    int documentCount() const { return int(m_documents.size()); }
    WordDocument *document(int index) const; // 1-based
    WordDocument *document(const QString &name) const;
    WordDocument *activeDocument() const;
    // Documents.Add: a new document, empty or from a template (or from any
    // document, which then stays untouched).
    WordDocument *addDocument(const QString &templatePath, QString *error);
    // Documents.Open. A document in another format than the package is read
    // through the converter.
    WordDocument *openDocument(const QString &path, bool readOnly, QString *error);
    // Close(false): the document goes without saving.
    bool closeDocument(WordDocument *doc, QString *error);
    bool activate(WordDocument *doc, QString *error);
    WordSelection &selection() { return m_selection; }

    // Visible true shows every document not shown yet with the desktop's
    // default application.
    bool visible() const { return m_visible; }
    bool setVisible(bool visible, QString *error);
    bool displayAlerts() const { return m_alerts; }
    void setDisplayAlerts(bool on) { m_alerts = on; }
    int windowState() const { return m_windowState; }
    void setWindowState(int state) { m_windowState = state; }
    QString version() const { return m_version; }
    void setVersion(const QString &version) { m_version = version; } // tests
    QString activePrinter() const { return m_printer; }
    void setActivePrinter(const QString &printer) { m_printer = printer; }

    // Quit(false): every document goes without saving; the application is
    // released afterwards.
    bool quit(QString *error);

    QString selectionText() const;
    // The clipboard of documents, shared by every application.
    static std::shared_ptr<const DocxFragment> clipboard();
    static void setClipboard(std::shared_ptr<const DocxFragment> fragment);

    // False with a message once the application has quit.
    bool alive(QString *error) const;

private:
    WordApplication();
    WordDocument *adopt(std::unique_ptr<WordDocument> doc);
    std::unique_ptr<DocxDocument> readDocument(const QString &path, QString *error);

    std::vector<std::unique_ptr<WordDocument>> m_documents;
    std::vector<WordDocument *> m_order; // most recently active last
    WordSelection m_selection {this};
    bool m_running = true;
    bool m_visible = false;
    bool m_alerts = true;
    int m_windowState = 1;
    int m_newCount = 0;
    QString m_version = QStringLiteral("16.0");
    QString m_printer;
};

} // namespace office
