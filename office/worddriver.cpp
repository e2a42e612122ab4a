/*
 * Builds, fills, joins, saves, prints and shows Word documents by running strings of one-letter
 * steps. The kinds of the arguments select a fixed string, and a WordRun executes it against the
 * application and the active document. The run keeps a list of the documents it met, which lets
 * digits switch between them and lets the end of the run close its own documents and return to the
 * one that was active before. A list of file names is handled by calling the same entry point once
 * per name, handing the application on from call to call. Trouble takes two ways: a failure text,
 * which makes the result false, or an error raised through core::fail, which leaves the result as
 * it is.
 */
#include "office/worddriver.h"

#include "core/array.h"
#include "core/arrays.h"
#include "core/error.h"
#include "core/literal.h"
#include "engine/expr/expr.h"
#include "office/steps.h"
#include "office/wordmodel.h"
#include "platform/files.h"
#include "platform/os.h"
#include "services/notice.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace office {

namespace {

const QString kNotInstalled =
    u"Программа WORD не установлена\rПросмотр и печать документа невозможна"_s;

// A number as the messages write it: the nearest whole number.
QString whole(double v) { return QString::number(qRound64(v)); }

// In a table row of the fill array a fraction is a flag: it asks for a new row to be inserted.
bool hasFraction(double v) { return v != std::trunc(v); }

// A fill value as text; nothing for null (the row or cell stays as it is).
std::optional<QString> fillText(const core::Value &v)
{
    if (v.isNull())
        return std::nullopt;
    if (v.isText())
        return v.toString();
    if (v.isDate() || v.isDateTime()) {
        // An empty date is an empty text, not null: the placeholder is replaced by nothing instead
        // of being left in the document.
        if (v.isEmpty())
            return QString();
        // The date format in force.
        const engine::expr::Function *f =
            engine::expr::functions().find(v.isDate() ? u"DTOC"_s : u"TTOC"_s);
        return f ? f->call(core::Args {v}).toString() : core::toLiteral(v);
    }
    return core::toLiteral(v);
}

// The documents a run knows: [sequence, full path, name], sequence -1 for
// the one active at "|"; an empty name stands for a closed document.
struct Known {
    int sequence = 0;
    QString path;
    QString name;
};

// The Word letters. The steps work on whichever document is active, so a letter that opens,
// activates or closes one changes the target of all that follow.
class WordRun : public StepRun
{
public:
    using StepRun::StepRun;

protected:
    bool step(QChar letter, QString &failure) override;
    void showFailure(const QString &failure) override;
    // save() puts this mark on its failures, so that in "W-" the document is still closed after a
    // save that went wrong. Other failures end the run at once.
    bool goesOnAfter(const QString &failure) const override { return failure.startsWith(u"\\!"_s); }

private:
    // Null when the value holds no Word application; callers either test it or go through need().
    WordApplication *app() const { return qobject_cast<WordApplication *>(m_app.toQObject()); }
    // The application for a call that is not guarded: a missing one is an
    // error to the error handler.
    WordApplication *need();
    WordDocument *active();
    void require(bool ok, const QString &error);

    void startState(QString &failure);
    void open(bool readOnly, QString &failure);
    void fill();
    void fillPlaceholder(const QString &what, const QString &value);
    void fillTableRow(const core::FwArray &a, int row, int columns);
    void activateNumber(int n, QString &failure);
    void close();
    void finish(bool quit);
    void print();
    void save(QString &failure);
    Known *knownByName(const QString &name);

    // Documents open when "|" ran. Zero, also when "|" never ran, makes "=" quit Word.
    int m_countStart = 0;
    // Visibility found by "|", put back by "=" when Word is left running.
    bool m_visibleStart = false;
    // In the order met, with the document active at "|" in front if there was one. Closed
    // documents keep their entry with an empty name, so the front stays the front.
    std::vector<Known> m_known;
    // The number last given to an opened document; the digits "1" to "9" refer to these numbers.
    int m_opened = 0;
};

// Checks both that there is an application and that it still answers. On null the error has
// already been raised, so callers simply return.
WordApplication *WordRun::need()
{
    WordApplication *a = app();
    if (!a) {
        core::fail(u"Нет приложения документов"_s);
        return nullptr;
    }
    QString error;
    if (!a->alive(&error)) {
        core::fail(error);
        return nullptr;
    }
    return a;
}

WordDocument *WordRun::active()
{
    WordApplication *a = need();
    if (!a)
        return nullptr;
    WordDocument *d = a->activeDocument();
    if (!d)
        core::fail(u"Нет открытого документа"_s);
    return d;
}

// The error text is taken by reference on purpose: the calls in the first argument fill that same
// string, and it is read here after they have run. The step's failure text stays empty, so the
// run's result does not become false.
void WordRun::require(bool ok, const QString &error)
{
    if (!ok)
        core::fail(error);
}

// The pointer leads into m_known and holds only until an entry is added or the list is cleared.
Known *WordRun::knownByName(const QString &name)
{
    for (Known &k : m_known) {
        if (!k.name.isEmpty() && k.name.compare(name, Qt::CaseInsensitive) == 0)
            return &k;
    }
    return nullptr;
}

void WordRun::showFailure(const QString &failure)
{
    // The mark "\!" steers the run and is not meant for the user, so it is cut off before the text
    // is shown.
    QString text = failure;
    if (text.startsWith(u"\\!"_s))
        text = text.mid(2);
    services::clearNotice();
    services::notice((u"RPTDOT: "_s + text).left(250), services::NoticeWait::forSeconds(10), 3);
}

bool WordRun::step(QChar letter, QString &failure)
{
    QString error;
    switch (letter.unicode()) {
    case u'+': {
        services::notice(u"Формирование документа..."_s);
        WordApplication *a = WordApplication::create();
        if (!a) {
            // This text has no "\!" in front, so the run ends here and no later letter works
            // without an application.
            failure = kNotInstalled;
            return true;
        }
        m_app = core::Value(static_cast<QObject *>(a));
        return true;
    }
    case u'|':
        startState(failure);
        return true;
    case u'F':
    case u'f':
        open(letter == u'f', failure);
        return true;
    case u'G':
    case u'g':
        if (WordDocument *d = active()) {
            d->setShowGrammaticalErrors(letter == u'G');
            d->setShowSpellingErrors(letter == u'G');
        }
        return true;
    case u'M':
    case u'm':
        fill();
        return true;
    case u'(':
        // The clipboard carries the text from "(" to ")". Between the two, other letters change
        // the document: in "( 0B) 1-0" the opened document is copied, the starting one is
        // activated, a break is added and the text pasted, then document 1 is closed.
        if (WordApplication *a = need()) {
            WordSelection &s = a->selection();
            require(s.wholeStory(&error) && s.copy(&error) && s.homeKey(6, &error), error);
        }
        return true;
    case u')':
        // The paste goes to the end of the document being built: after a
        // break the cursor is there already, and a join without a break
        // must not put the appended document in front.
        if (WordApplication *a = need()) {
            WordSelection &s = a->selection();
            require(
                s.endKey(6, &error) && s.pasteAndFormat(16, &error) && s.endKey(6, &error), error);
        }
        return true;
    case u'B':
    case u'b':
        if (WordApplication *a = need()) {
            WordSelection &s = a->selection();
            require(s.endKey(6, &error) && s.insertBreak(letter == u'B' ? 2 : 7, &error), error);
        }
        return true;
    case u'0':
        // Without a document active at "|", or once it has been closed, the letter does nothing.
        // The digits "1" to "9" fail in that case.
        if (Known *start = m_known.empty() ? nullptr : &m_known.front();
            start && start->sequence == -1 && !start->name.isEmpty()) {
            if (WordApplication *a = need())
                require(a->activate(a->document(start->name), &error), error);
        }
        return true;
    case u'-':
        close();
        return true;
    case u'=':
        // Word is quit only if it had no documents open at "|"; otherwise just the documents of
        // this run are closed.
        finish(m_countStart == 0);
        return true;
    case u'Q':
        finish(true);
        return true;
    case u'P':
        print();
        return true;
    case u'V':
    case u'v':
        if (WordApplication *a = need()) {
            const bool on = letter == u'V';
            if (on) {
                WordSelection &s = a->selection();
                require(s.homeKey(6, &error) && s.moveDown(5, 1, 1, &error) && s.copy(&error)
                        && s.homeKey(6, &error),
                    error);
            }
            // A text left by the cursor moves must not pass for the reason why the window could
            // not be shown.
            error.clear();
            require(a->setVisible(on, &error), error);
            // Alerts follow visibility: a shown Word may ask its user, a hidden one must not wait
            // for an answer nobody can see.
            a->setDisplayAlerts(on);
        }
        return true;
    case u'T':
    case u't':
        if (letter == u'T') {
            // A document marked as saved can be closed by the user without Word asking about
            // changes. The small letter leaves the mark alone.
            if (WordDocument *d = active())
                d->setSaved(true);
        }
        if (WordApplication *a = need()) {
            a->setWindowState(2);
            a->setWindowState(1);
        }
        return true;
    case u'W':
        save(failure);
        return true;
    default:
        // Zero has its own case above, so only numbers given by open() get here.
        if (letter >= u'1' && letter <= u'9') {
            activateNumber(letter.digitValue(), failure);
            return true;
        }
        return false;
    }
}

void WordRun::startState(QString &failure)
{
    WordApplication *a = app();
    if (!a || !a->isRunning()) {
        m_countStart = 0;
        // A lone "\" ends the run with false and without a message.
        failure = u"\\"_s;
        return;
    }
    m_countStart = a->documentCount();
    // With three documents open and Draft active, the count is 3 and the entry is {-1, "*",
    // "Draft"}. With none open the list stays empty, and the first document opened becomes both
    // its front and number 1.
    if (m_countStart >= 1)
        m_known.push_back({-1, u"*"_s, a->activeDocument()->name().trimmed()});
    // Must be read before "v" or "V" changes it, which is why "|" stands ahead of them in the step
    // strings.
    m_visibleStart = a->visible();
    a->setDisplayAlerts(false);
}

void WordRun::open(bool readOnly, QString &failure)
{
    WordApplication *a = need();
    if (!a)
        return;
    const QString ext = upperExtension(m_current);
    const QString full = platform::FileFULLPATH(m_current);
    QString error;
    WordDocument *d = nullptr;
    // The empty name is tested before the missing file, so it makes a new blank document instead
    // of a failure. A template opened with "F" gives a new document based on it, while "f" opens
    // the template file itself.
    if (m_current.isEmpty()) {
        d = a->addDocument({}, &error);
    } else if (full.isEmpty()) {
        failure = u"Файл отсутствует\r"_s + m_current;
        return;
    } else if (!readOnly && (ext == u"DOT"_s || ext == u"DOTX"_s)) {
        d = a->addDocument(full, &error);
    } else {
        d = a->openDocument(full, readOnly, &error);
    }
    if (!d) {
        failure = error.isEmpty() ? u"Ошибка открытия файла "_s + m_current : error;
        return;
    }
    ++m_opened;
    // The name is taken from the active document, because a new document has a name given by Word
    // and not that of the file. It is the key for finding the document again later.
    m_known.push_back({m_opened, full, a->activeDocument()->name().trimmed()});
}

void WordRun::fill()
{
    const core::Value fillArg = arg(1);
    if (!fillArg.isArray())
        return;
    const core::ArrayRef a = fillArg.toArray();
    // The shortest useful array is a placeholder with its value, or a table with its row.
    if (a->count() < 2)
        return;
    // A one-dimensional array counts as a single row, so {"#sum#", "120"} is one replacement.
    const bool two = a->isTwoDimensional();
    const int rows = two ? a->rows() : 1;
    const int columns = two ? a->columns() : a->count();
    for (int r = 1; r <= rows; ++r) {
        const core::Value first = two ? a->at(r, 1) : a->at(1);
        // The type of the first column decides: {"#sum#", "120"} replaces text throughout the
        // document, while {1, 3, "a", "b"} writes to row 3 of table 1. Both kinds can be mixed in
        // one array and are handled from top to bottom, so a deleted table or row shifts the
        // numbers for the rows after it.
        if (first.isNumeric()) {
            fillTableRow(*a, r, columns);
            continue;
        }
        const std::optional<QString> value =
            columns >= 2 ? fillText(two ? a->at(r, 2) : a->at(2)) : std::nullopt;
        // A null value, or a row with no second column, leaves the placeholder in the document.
        if (!value)
            continue;
        const QString what = first.isText() ? first.toString() : core::toLiteral(first);
        if (what.isEmpty())
            continue; // nothing to find
        fillPlaceholder(what, *value);
    }
}

void WordRun::fillPlaceholder(const QString &what, const QString &value)
{
    WordDocument *d = active();
    if (!d)
        return;
    WordApplication *a = d->application();
    WordSelection &s = a->selection();
    QString error;
    WordFind find;
    find.findText = what;
    find.matchCase = false;
    find.matchWholeWord = false;
    // Wildcards are switched on only when the text has "*" or "?". With them on, Word reads
    // brackets and some other characters as part of a pattern, so a plain placeholder like "[sum]"
    // would no longer be found as written.
    find.matchWildcards = what.contains(u'*') || what.contains(u'?');
    find.forward = true;
    find.wrap = 0;
    find.format = false;
    find.replaceWith = value;
    find.replace = 2;
    // The search runs forward from the cursor, so the cursor goes to the start first; otherwise
    // earlier placeholders could be missed.
    bool ok = s.homeKey(6, &error);
    if (ok) {
        // The return value is left aside because a text that is not found is no error; only an
        // error message counts.
        s.findExecute(find, &error);
        ok = error.isEmpty();
    }
    require(ok, error);
    error.clear();
    require(a->activate(d, &error), error);
}

// Columns 1 and 2 address the table and its row, and the values start at column 3. {2, 4, "x",
// "y"} writes to cells 1 and 2 of row 4 in table 2. A negative table number deletes the table, a
// negative row number deletes the row, and a fraction in either inserts a row first.
void WordRun::fillTableRow(const core::FwArray &a, int row, int columns)
{
    // Gives null beyond the last column, so a row with a single column is not read past its end.
    auto cell = [&](int c) -> core::Value {
        if (c > columns)
            return core::Value();
        return a.isTwoDimensional() ? a.at(row, c) : a.at(c);
    };
    WordDocument *d = active();
    if (!d)
        return;
    const double T = cell(1).toDouble();
    const double S = cell(2).toDouble();
    const int t = int(std::trunc(std::fabs(T)));
    const int tables = d->tableCount();
    // The check uses the number without its sign, so deleting table 3 of 2, written as -3, is
    // refused as well.
    if (t > tables) {
        core::fail(u"Нет таблицы "_s + QString::number(t) + u'/' + QString::number(tables)
            + u" в "_s + d->name());
        return;
    }
    QString error;
    if (T < 0) {
        require(d->deleteTable(t, &error), error);
        return;
    }
    const int y = int(std::trunc(std::fabs(S)));
    const int rows = d->rowCount(t, &error);
    if (rows < 0) {
        core::fail(error);
        return;
    }
    // The unrounded number is compared: with 4 rows, 3.5 is accepted and 4.5 is refused. The
    // message rounds it and says 5/4.
    if (S > rows) {
        core::fail(u"Нет строки "_s + whole(S) + u'/' + QString::number(rows) + u"/табл."_s
            + QString::number(t) + u' ' + d->name());
        return;
    }
    if (S < 0) {
        require(d->deleteRow(t, y, &error), error);
        return;
    }
    WordSelection &s = d->application()->selection();
    if (hasFraction(S) || hasFraction(T)) {
        // For 3.5 row 3 is selected and one row is inserted; the values below then go to row 3 as
        // the table counts after the insertion.
        if (!s.selectRow(t, y, &error) || !s.insertRows(1, &error)) {
            core::fail(error);
            return;
        }
    }
    // The shorter side sets the limit: five array columns hold three values, and a table with two
    // columns takes the first two.
    const int n = std::min(d->columnCount(t, &error), columns - 2);
    for (int k = 1; k <= n; ++k) {
        const std::optional<QString> value = fillText(cell(k + 2));
        // Null skips the cell but not its place: the next value still goes to the next cell.
        if (!value)
            continue;
        error.clear();
        // A value of nothing but CRs stands for that many empty paragraphs: "\r\r" types two. The
        // empty text is ruled out first, because all_of is true for an empty range.
        const bool onlyCr = !value->isEmpty()
            && std::all_of(value->begin(), value->end(), [](QChar c) { return c == u'\r'; });
        if (onlyCr) {
            bool ok = s.selectCell(t, y, k, &error);
            for (qsizetype i = 0; ok && i < value->size(); ++i)
                ok = s.typeParagraph(&error);
            require(ok, error);
        } else {
            require(d->insertAfterCell(t, y, k, *value, &error), error);
        }
    }
}

void WordRun::activateNumber(int n, QString &failure)
{
    const QString text = u"Ошибка Activate окна Word № "_s + QString::number(n);
    const Known *row = nullptr;
    // The loop runs to the end so that the last match wins. After "=" the numbers start again
    // while the old entries stay, and the newest document is the one wanted.
    for (const Known &k : m_known) {
        if (k.sequence == n)
            row = &k;
    }
    WordApplication *a = app();
    // The application is not checked through need() here: its absence becomes a failure text,
    // which ends the run, instead of a raised error.
    if (!row || row->name.isEmpty() || !a) {
        failure = text;
        return;
    }
    if (!a->activate(a->document(row->name), nullptr))
        failure = text;
}

void WordRun::close()
{
    WordApplication *a = need();
    if (!a)
        return;
    // Counted before the document goes, so that 1 means the last one is being closed.
    const int n = a->documentCount();
    WordDocument *d = active();
    if (!d)
        return;
    // Keeps Word from asking about changes. Whatever was not saved by now is lost with the
    // document.
    d->setSaved(true);
    // The name is read while the document is still open; it is needed afterwards to find its
    // entry.
    const QString name = d->name().trimmed();
    QString error;
    if (!a->closeDocument(d, &error)) {
        // A document that would not close is brought into view, so the user is not left with a
        // hidden Word.
        if (!a->visible())
            a->setVisible(true, nullptr);
    } else if (Known *k = knownByName(name)) {
        k->path.clear();
        k->name.clear();
    }
    // Word is quit together with its last document. If it refuses, it is shown for the same reason
    // as above.
    if (n - 1 <= 0 && !a->quit(&error) && !a->visible())
        a->setVisible(true, nullptr);
}

void WordRun::finish(bool quit)
{
    WordApplication *a = app();
    if (quit) {
        // Word that refused to quit and is still running unseen is made visible, so the user can
        // close it by hand.
        if (a && !a->quit(nullptr) && a->isRunning() && !a->visible())
            a->setVisible(true, nullptr);
        m_known.clear();
        m_opened = 0;
        return;
    }
    if (!a || !a->isRunning())
        return;
    // The newest document is closed first. The entry with sequence -1 was not opened by this run
    // and is passed over.
    for (auto k = m_known.rbegin(); k != m_known.rend(); ++k) {
        if (k->sequence < 1 || k->name.isEmpty())
            continue;
        if (WordDocument *d = a->document(k->name))
            a->closeDocument(d, nullptr);
        k->path.clear();
        k->name.clear();
        --m_opened;
    }
    // Returns to the document that was in front when the run began, before the window gets its
    // earlier visibility back.
    if (!m_known.empty() && m_known.front().sequence == -1 && !m_known.front().name.isEmpty())
        a->activate(a->document(m_known.front().name), nullptr);
    a->setVisible(m_visibleStart, nullptr);
}

void WordRun::print()
{
    WordDocument *d = active();
    if (!d)
        return;
    WordApplication *a = d->application();
    platform::Os &os = platform::os();
    const QString standard = os.defaultPrinter();
    const QString chosen = os.currentPrinter();
    // Word's printer is changed only when the program has a printer chosen that differs from the
    // system's default. With none chosen, Word prints where it is set to.
    const bool switched = !chosen.isEmpty() && chosen.compare(standard, Qt::CaseInsensitive) != 0;
    // Noted before the change and put back after printing, whether or not it succeeded, so the
    // user's own printer setting in Word is kept.
    const QString noted = a->activePrinter();
    if (switched)
        a->setActivePrinter(chosen);
    QString error;
    const bool ok = d->printOut(a->activePrinter(), &error);
    if (switched)
        a->setActivePrinter(noted);
    // A print error is only shown. It leaves the failure text unset, so the run's result does not
    // change and the next letters still run.
    if (ok)
        services::notice((u"Документ послан на принтер\r"_s + chosen).left(250), {}, 1);
    else
        services::notice((u"Ошибка печати\r"_s + error).left(250), {}, 3);
}

void WordRun::save(QString &failure)
{
    WordDocument *d = active();
    if (!d)
        return;
    WordApplication *a = d->application();
    WordSelection &s = a->selection();
    QString error;
    s.homeKey(6, &error);
    // Only the part before the first point counts: "16.0" gives 16 and "11.0" gives 11. Versions
    // below 12 get the older formats for DOCX and XML.
    const int version = int(a->version().section(u'.', 0, 0).trimmed().toDouble());
    const QString path = QFileInfo(platform::resolvePath(m_current)).absoluteFilePath();
    const QString ext = upperExtension(m_current);
    // The format for DOC and for every extension not named below, as well as for no extension.
    int format = wordformat::Document97;
    bool transfer = false;
    if (ext == u"DOCX"_s)
        format = version < 12 ? wordformat::Document97 : wordformat::Document;
    else if (ext == u"TXT"_s)
        format = wordformat::DosText;
    else if (ext == u"PDF"_s)
        format = wordformat::Pdf;
    else if (ext == u"RTF"_s)
        format = wordformat::Rtf;
    else if (ext == u"XML"_s)
        format = version < 12 ? wordformat::Xml2003 : wordformat::Document;
    else if (ext == u"ODT"_s)
        format = wordformat::OpenDocument; // a text document file holds that format
    else if (ext == u"XLS"_s || ext == u"XLSX"_s)
        transfer = true;
    bool raised = false;
    if (transfer) {
        // The whole text is selected before the workbook driver is called with this application.
        s.wholeStory(&error);
        core::Value result;
        const bool called = callRoutine(
            u"RPTxlt"_s, core::Args {core::Value(QString()), m_app, m_current}, &result);
        // Anything but a logical true counts as a failed transfer, also a null or an object.
        if (!called || !(result.isLogical() && result.toBool()))
            failure = u"Ошибка переноса Word==>Excel"_s;
        s.homeKey(6, &error);
    } else {
        error.clear();
        raised = !d->saveAs(path, format, &error);
    }
    // The file itself is the last proof, for a transfer as well as for a save. When it is missing,
    // this text replaces the one about the transfer, and its mark lets the run go on to close the
    // document.
    if (raised || !platform::FileFILE(m_current)) {
        const QString why = raised && !error.isEmpty() ? error : u"ошибка записи в файл"_s;
        failure = u"\\!"_s + why + u'\r' + m_current;
    }
}

} // namespace

// Selects the step string from the kinds of the first three arguments; the order of the tests
// matters, since later ones rely on what earlier ones ruled out. An empty string means the join
// mode when join is set to true, and otherwise arguments that fit nothing, with the error already
// raised.
QString wordStepString(const core::Args &args, bool *join)
{
    if (join)
        *join = false;
    const ArgKind k1 = argKind(args, 0);
    const ArgKind k2 = argKind(args, 1);
    const ArgKind k3 = argKind(args, 2);
    const core::Value a1 = args.value(0);
    const core::Value a2 = args.value(1);
    const core::Value a3 = args.value(2);
    // A comma makes the first argument a list, so a single file whose name has a comma is split
    // too when three arguments are passed.
    if (k1 == ArgKind::Text && a1.toString().contains(u',') && args.size() >= 3) {
        if (join)
            *join = true;
        return {};
    }
    // Only the extension XLS counts here, not XLSX. An existing workbook must not be taken for a
    // document to append to, which is why this is settled before the test for an existing file.
    const bool toWorkbook = k1 == ArgKind::Text
        && !upperExtension(a1.toString()).startsWith(u"DOT"_s) && k3 == ArgKind::Text
        && upperExtension(a3.toString()) == u"XLS"_s;
    const bool object = k1 == ArgKind::Object;
    // An application with no target is a request to quit.
    if (object && (k3 == ArgKind::BlankText || k3 == ArgKind::Absent))
        return u"<Q"_s;
    // An existing target is extended, not replaced. From a file name, the first document is
    // opened, filled and copied, then the target is opened as the second one, given a break and
    // the pasted text, and "1-" closes the source.
    if (k3 == ArgKind::Text && platform::FileFILE(a3.toString()) && !toWorkbook)
        return object ? u"<|     MX( :FgB)    :W- 0-"_s : u"+|v .FgMX( :FgB) 1-0 W="_s;
    if (k3 == ArgKind::Text) {
        if (object)
            return u"<|     MX:W-"_s;
        return toWorkbook ? u"+|v .fgMX:W="_s : u"+|v .FgMX:W="_s;
    }
    // Bit 0 asks for printing: 1 and 3 print, while 2 goes on to the showing strings below, as
    // does 0.
    if (k3 == ArgKind::Number && (qint64(std::trunc(a3.toDouble())) & 1))
        return object ? u"<|     MXP-"_s : u"+|v .FgMXP="_s;
    const bool textFirst = isTextKind(k1);
    // What remains is shown to the user, except a text first with an application or null third,
    // which builds a document step by step. A logical false as the second argument selects "t", so
    // the shown document is not marked as saved.
    if (!(textFirst && (k3 == ArgKind::Object || k3 == ArgKind::Null))) {
        return (object ? u"<|MXV"_s : u"+|v .FgMXV"_s) + (k2 == ArgKind::False ? u"t"_s : u"T"_s)
            + u'G';
    }
    // Null as the third argument starts a new building. The leading "~" and the final "^" make the
    // application the answer, for the caller to pass on as the third argument next time.
    if (k3 == ArgKind::Null) {
        if (k2 == ArgKind::False)
            return u"~+|v.fg  X   ^"_s;
        if (k2 == ArgKind::True)
            return u"~+| .fg  X VT^"_s;
        return u"~+|v.Fg MX   ^"_s;
    }
    // The third argument is the application holding the document being built.
    const bool blank = k1 == ArgKind::BlankText;
    const QString second = a2.isText() ? a2.toString() : QString();
    // The application comes from the third argument through ">", and "|" notes its active document
    // as the one being built, which "0" later returns to. A blank name opens nothing and fills
    // that document directly.
    if (k2 == ArgKind::Array)
        return blank ? u"~>|v   MX    ^"_s : u"~>|v.FgMX( 0B) 1-0^"_s;
    if (k2 == ArgKind::BlankText) {
        // The blank second argument says how to join: CR adds the break of "b", LF that of "B",
        // and any other blank joins without a break.
        if (second == u"\r"_s)
            return blank ? u"~>|v    X   b^"_s : u"~>|v.Fg X( 0b) 1-0^"_s;
        if (second == u"\n"_s)
            return blank ? u"~>|v    X   B^"_s : u"~>|v.Fg X( 0B) 1-0^"_s;
        return blank ? u"~>|v    X    ^"_s : u"~>|v.Fg X( 0 ) 1-0^"_s;
    }
    core::fail(u"Неверный (2"_s + argLetter(args, 1) + u"): "_s + core::toLiteral(a2));
    return {};
}

core::Value runWordSteps(const QString &steps, const core::Args &args)
{
    WordRun run(steps, args);
    return run.run();
}

core::Value RPTdot(const core::Args &args)
{
    FW_FRAME("RPTdot");
    bool join = false;
    const QString steps = wordStepString(args, &join);
    if (!join) {
        if (steps.isEmpty())
            return false;
        return runWordSteps(steps, args);
    }
    // Join mode: the documents one after another into the first.
    QStringList names = args[0].toString().split(u',');
    // A trailing comma adds nothing: "a.doc,b.doc," is two documents. A blank between commas is
    // kept and has a meaning below.
    if (!names.isEmpty() && names.last().trimmed().isEmpty())
        names.removeLast();
    core::Value app;
    for (const QString &raw : std::as_const(names)) {
        const QString name = raw.trimmed();
        if (name.isEmpty()) {
            // A blank name adds only a break to the document built so far. As the first name, with
            // the application still null, it starts an empty document instead.
            app = RPTdot(core::Args {core::Value(QString()), core::Value(u"\n"_s), app});
        } else {
            // The first call gets a null application and so starts the document; later ones get
            // the application and append to it. The names no longer hold commas, so these calls
            // cannot enter the join mode again.
            core::Args call {core::Value(name), args[1], app};
            if (args.size() >= 4)
                call.append(args[3]);
            app = RPTdot(call);
        }
        if (!app.isObject())
            return false;
    }
    // The third argument was kept back until now: this last call saves, prints or shows the joined
    // document by it, with blank text so that nothing is filled again.
    return RPTdot(core::Args {app, core::Value(QString()), args[2]});
}

void registerWordDriver()
{
    engine::expr::addRoutine(
        u"RPTdot"_s, 0, 4, [](const core::Args &args) { return RPTdot(args); });
}

} // namespace office
