/*
 * Supplies auxiliary windows and several services called by name. Top-level frames can host a
 * dialog, while read-only text panes inside the main window are found through a table of names.
 * The name of the active pane is shared state: DefineTalkWindow sets it, a new frame remembers it
 * as its launcher, and the frame's destructor restores it. Beside them stand a table of runnable
 * forms, member lookup that can start from a scoped current object, a list of checked conditions,
 * and a type-ahead search that moves a cursor.
 */
#include "services/talkwindow.h"

#include "core/error.h"
#include "engine/cursor.h"
#include "engine/expr/expr.h"
#include "engine/session.h"
#include "runtime/guard.h"
#include "runtime/main_cls.h"
#include "services/changeinedit.h"
#include "services/screenpos.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetricsF>
#include <QHash>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace services {

namespace {

int g_unique = 0;

// Joins the clock in milliseconds, written in base 36, with a running counter, so two names made
// within the same millisecond still differ.
QString uniqueName()
{
    return u"_%1"_s.arg(
        QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000, 36).toUpper()
        + QString::number(++g_unique));
}

// Entries stay after their pane is destroyed, but the QPointer then turns null, so a stale name
// looks like an unknown one. Keys are upper-case.
QHash<QString, QPointer<QPlainTextEdit>> &textWindows()
{
    static QHash<QString, QPointer<QPlainTextEdit>> w;
    return w;
}

QString g_activeText; // the text window that receives output

// A static inside the function is built on first use, so a form may be registered even during
// static initialisation of another source file.
QHash<QString, FormRunner> &forms()
{
    static QHash<QString, FormRunner> f;
    return f;
}

core::Value g_scopeObject;

// An explicit null counts as an omitted argument.
bool given(const core::Args &args, int i) { return args.has(i) && !args[i].isNull(); }

QFont talkFont()
{
    QFont f(u"Arial"_s, 8);
    return f;
}

// The main window's size in character cells.
QSizeF mainCells()
{
    const ScreenMetrics m = currentScreenMetrics();
    return QSizeF(m.width / m.cellWidth, m.height / m.cellHeight);
}

} // namespace

TalkWindow::TalkWindow(const QString &launcher)
    : QWidget(nullptr, Qt::Window)
    , m_launcher(launcher)
{
    setObjectName(u"CreateTalkWindow_wkijdhfkfhslshsg"_s);
    setWindowTitle(u"Служебное окно"_s);
    // Closing deletes the object, which runs the destructor and brings the launcher back. A
    // pointer from CreateTalkWindow must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("Окно_которое_меня_запустило_dkjslkaqkijalid", launcher);
    if (QWidget *mw = mainWindow())
        setWindowIcon(mw->windowIcon());
    setFont(talkFont());
}

TalkWindow::~TalkWindow()
{
    if (!m_launcher.isEmpty()) {
        // The launcher pane may have been destroyed meanwhile; the active name is then left as it
        // is.
        if (QPlainTextEdit *w = talkTextWindow(m_launcher)) {
            g_activeText = m_launcher;
            w->activateWindow();
        }
    }
}

TalkWindow *CreateTalkWindow(const core::Args &args)
{
    FW_FRAME("CreateTalkWindow");
    // The pane active at this moment becomes the launcher, so it must be read before other output
    // windows are defined.
    auto *w = new TalkWindow(g_activeText);
    const QString name = args.has(0) && args[0].isText() ? args[0].toString().trimmed() : QString();
    w->setObjectName(name.isEmpty() ? uniqueName() : name);
    const QString caption = args.has(1) && args[1].isText() ? args[1].toString() : QString();
    const bool titled = !caption.isEmpty();
    if (titled) {
        w->setWindowTitle(caption);
        w->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    } else {
        w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    }
    QRect full(0, 0, 800, 600);
    if (QScreen *s = QGuiApplication::primaryScreen())
        full = s->availableGeometry();
    // The title bar is drawn outside the widget's own size, so its height is taken off before
    // shares of the screen are computed.
    const int titleBar = titled ? w->style()->pixelMetric(QStyle::PM_TitleBarHeight) : 0;
    const double H = full.height() - titleBar;
    const double W = full.width();
    bool centre = false;
    // The default size is a share of an 800 by 600 screen. With 1920 by 1080 available and no
    // caption, the height is 1080 * 454 / 600 = 817 and the width 1920 * 641 / 800 = 1538,
    // rounded.
    double height = H * 454 / 600;
    double width = W * 641 / 800;
    double top = 0;
    double left = 0;
    if (given(args, 2) && args[2].toDouble() > 0) {
        // Sizes count in 25 rows and 80 columns and are limited to between 0.1 and 0.99 of the
        // space: 10 rows give 0.4 of the height, 1 row gives 0.1 and 30 rows give 0.99.
        height = H * std::clamp(args[2].toDouble() / 25, 0.1, 0.99);
        centre = true;
    }
    if (given(args, 3) && args[3].toDouble() > 0) {
        width = W * std::clamp(args[3].toDouble() / 80, 0.1, 0.99);
        centre = true;
    }
    // The position is read after the size, because either coordinate cancels the centring that a
    // given size asked for. Zero is a valid position, while a negative number is ignored.
    if (given(args, 4) && args[4].isNumeric() && args[4].toDouble() >= 0) {
        top = H * args[4].toDouble() / 25;
        centre = false;
    }
    if (given(args, 5) && args[5].isNumeric() && args[5].toDouble() >= 0) {
        left = W * args[5].toDouble() / 80;
        centre = false;
    }
    w->resize(int(std::lround(width)), int(std::lround(height)));
    // Centring needs a given size and no given position. Otherwise the window opens maximized.
    if (centre) {
        w->move(full.left() + (full.width() - w->width()) / 2,
            full.top() + (full.height() - w->height()) / 2);
        w->showNormal();
    } else {
        w->move(full.left() + int(std::lround(left)), full.top() + int(std::lround(top)));
        w->showMaximized();
    }
    return w;
}

namespace {

// The close box of the frame closes the dialog inside instead.
class FrameCloser : public QObject
{
public:
    // The frame is the parent and so owns the filter, which is deleted together with it.
    FrameCloser(QWidget *frame, QDialog *inner)
        : QObject(frame)
        , m_inner(inner)
    {
    }

protected:
    // Returning true keeps the close event from reaching the frame, so the frame survives until
    // the dialog has been rejected. Once the dialog is hidden or destroyed, the close goes through
    // as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && m_inner && m_inner->isVisible()) {
            event->ignore();
            m_inner->reject();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QDialog> m_inner;
};

} // namespace

// Shows the dialog as the content of the frame and returns the result of its modal run. Nothing
// here closes the frame afterwards, so that is left to the caller.
int runInTalkWindow(TalkWindow *frame, QDialog *inner)
{
    // Must be read before the frame is hidden and set up anew, since it decides how the frame is
    // shown again.
    const bool maximized = frame->isMaximized();
    // Qt applies a change of modality when a window is shown, so the frame has to be hidden first.
    frame->hide();
    frame->setWindowModality(Qt::ApplicationModal);
    // The Qt::Widget flag strips the dialog of its own window, making it a plain child that the
    // layout can size.
    inner->setParent(frame, Qt::Widget);
    // A frame that already has a vertical layout keeps it, since a widget can hold just one
    // layout.
    auto *layout = qobject_cast<QVBoxLayout *>(frame->layout());
    if (!layout) {
        layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(inner);
    frame->installEventFilter(new FrameCloser(frame, inner));
    if (maximized)
        frame->showMaximized();
    else
        frame->showNormal();
    inner->setFocus();
    return runtime::execModal(inner);
}

QString DefineTalkWindow(const core::Args &args)
{
    FW_FRAME("DefineTalkWindow");
    const QString given0 =
        args.has(0) && args[0].isText() ? args[0].toString().trimmed() : QString();
    const QString name = given0.isEmpty() ? uniqueName() : given0;
    const bool rowsGiven = args.has(2) && args[2].isNumeric();
    const double h = rowsGiven ? args[2].toDouble() : 4;
    const double w = args.has(3) && args[3].isNumeric() ? args[3].toDouble() : 49;
    // Without a row count the pane sits 6 rows above the middle. In a window of 100 by 40 cells
    // the defaults give top (40 - 4) / 2 - 6 = 12 and left (100 - 49) / 2 = 25.5.
    const double raise = rowsGiven ? 0 : 6;
    const QSizeF cells = mainCells();
    const double top = std::max(1.0, (cells.height() - h) / 2 - raise);
    const double left = std::max(1.0, (cells.width() - w) / 2);
    const ScreenMetrics m = currentScreenMetrics();

    // Defining a name again reuses its pane: the geometry is set anew, but the new text is
    // appended to what is already there.
    QPlainTextEdit *win = talkTextWindow(name);
    if (!win) {
        win = new QPlainTextEdit(mainWindow());
        win->setReadOnly(true);
        win->setObjectName(name);
        win->setFont(talkFont());
        // The key must be formed as in talkTextWindow, trimmed and upper-case, or the pane would
        // not be found again. The name was trimmed above.
        textWindows().insert(name.toUpper(), win);
    }
    win->setGeometry(int(std::lround(left * m.cellWidth)), int(std::lround(top * m.cellHeight)),
        int(std::lround(w * m.cellWidth)), int(std::lround(h * m.cellHeight)));
    win->show();
    win->raise();
    g_activeText = name;
    const QString text = args.has(1) && args[1].isText() ? args[1].toString() : QString();
    if (!text.isEmpty())
        win->appendPlainText(text);
    return name;
}

QPlainTextEdit *talkTextWindow(const QString &name)
{
    return textWindows().value(name.trimmed().toUpper()).data();
}

// The stored name can outlive its pane, so it is reported only while the pane exists.
QString activeTalkWindow() { return talkTextWindow(g_activeText) ? g_activeText : QString(); }

void registerForm(const QString &name, FormRunner runner)
{
    // Registering a name again replaces the earlier runner.
    forms().insert(name.trimmed().toUpper(), std::move(runner));
}

namespace {
// An empty optional means that no form was run, which keeps this case apart from a form that
// returns a null value. RUNFORMto turns it into false.
std::optional<core::Value> runForm(const core::Args &args, bool &ok)
{
    ok = false;
    if (!args.has(0) || !args[0].isText() || args[0].toString().trimmed().isEmpty()) {
        core::fail(u"Неверный вызов"_s);
        return std::nullopt;
    }
    const QString name = args[0].toString().trimmed();
    const auto it = forms().constFind(name.toUpper());
    if (it == forms().constEnd()) {
        core::fail(u"Нет формы "_s + name);
        return std::nullopt;
    }
    ok = true;
    // Arrays travel as shared references, so the form receives the array itself.
    return (*it)(args.mid(1));
}
} // namespace

void RUNFORM(const core::Args &args)
{
    FW_FRAME("RUNFORM");
    bool ok = false;
    runForm(args, ok);
}

core::Value RUNFORMto(const core::Args &args)
{
    FW_FRAME("RUNFORMto");
    bool ok = false;
    const std::optional<core::Value> r = runForm(args, ok);
    return r ? *r : core::Value(false);
}

// Keeps the former object so that scopes can nest. They must end in reverse order of creation, as
// local variables do, or an outdated object would be restored.
ObjectScope::ObjectScope(core::Value object)
    : m_previous(g_scopeObject)
{
    g_scopeObject = std::move(object);
}

ObjectScope::~ObjectScope() { g_scopeObject = m_previous; }

core::Value ObjectScope::current() { return g_scopeObject; }

namespace {

bool hasMethod(QObject *q, const QString &name)
{
    const QMetaObject *mo = q->metaObject();
    // Counting from 0 includes inherited methods, but the search sees only what Qt's meta-object
    // lists: signals, slots and invokable methods.
    for (int i = 0; i < mo->methodCount(); ++i)
        if (QString::fromLatin1(mo->method(i).name()).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A member path "a.b.c" from an object.
core::Value memberPath(core::Value object, const QString &path, bool *found)
{
    *found = false;
    // Skipping empty parts makes ".a.b" the same as "a.b", so both scope forms of GETPEMx can use
    // this walk. A path without any part is reported as not found.
    const QStringList parts = path.split(u'.', Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        bool f = false;
        object = objectProperty(object, p, &f);
        if (!f)
            return {};
    }
    *found = !parts.isEmpty();
    return object;
}

} // namespace

// Tries three call shapes: an object with a name, "." with a name, and a path that starts with a
// dot. The last two begin at ObjectScope::current(). The default is the third argument for the
// first two shapes but the second for the last, where the path already holds the name. A missing
// member without a default gives an empty value.
core::Value GETPEMx(const core::Args &args)
{
    FW_FRAME("GETPEMx");
    const core::Value a = args.value(0);
    if (a.isObject() && args.size() >= 2 && args[1].isText()) {
        const QString name = args[1].toString().trimmed();
        // A trailing "()" asks whether the member exists instead of reading it: "Show()" looks for
        // Show among the properties, then among the Qt methods, and gives a logical.
        if (name.endsWith(u"()"_s)) {
            const QString member = name.chopped(2);
            bool found = false;
            objectProperty(a, member, &found);
            if (QObject *q = a.toQObject())
                found = found || hasMethod(q, member);
            return found;
        }
        bool found = false;
        const core::Value v = objectProperty(a, name, &found);
        if (found)
            return v;
        return args.has(2) ? args[2] : core::Value();
    }
    if (a.isText() && a.toString() == u"."_s && args.size() >= 2 && args[1].isText()) {
        const QString name = args[1].toString().trimmed();
        if (name.endsWith(u"()"_s)) {
            core::fail(u"Так нельзя: "_s + name);
            return {};
        }
        bool found = false;
        const core::Value v = memberPath(ObjectScope::current(), name, &found);
        if (found)
            return v;
        return args.has(2) ? args[2] : core::Value();
    }
    if (a.isText() && a.toString().startsWith(u'.') && a.toString() != u"."_s) {
        const QString path = a.toString().trimmed();
        if (path.endsWith(u"()"_s)) {
            core::fail(u"Так нельзя: "_s + path);
            return {};
        }
        bool found = false;
        const core::Value v = memberPath(ObjectScope::current(), path, &found);
        if (found)
            return v;
        return args.has(1) ? args[1] : core::Value();
    }
    core::fail(u"Неверный вызов"_s);
    return {};
}

// Arguments form pairs of a condition and the value to return when it fails. The first failure
// ends the check: if the first condition holds and the second does not, i is 2 and args[3] is
// returned. An empty string means that no condition failed.
core::Value AEVALUATE(const core::Args &args)
{
    FW_FRAME("AEVALUATE");
    const engine::expr::VarsScope vars;
    // The limit of 12 arguments allows six pairs; further ones are not evaluated.
    for (int i = 0; i < args.size() && i < 12; i += 2) {
        const core::Value &c = args[i];
        const core::Value v = c.isText() ? engine::expr::evaluate(c.toString(), &vars) : c;
        // Anything but a logical true is a failure, including null and non-zero numbers.
        if (!(v.isLogical() && v.toBool()))
            return args.has(i + 1) ? args[i + 1] : core::Value(false);
    }
    return QString();
}

namespace {

runtime::TypeAhead &typeAhead()
{
    // Used while there is no main object; being static, it keeps the typed string between calls.
    static runtime::TypeAhead standalone;
    if (runtime::Main *m = runtime::mainObj())
        return m->fastfind();
    return standalone;
}

bool startsWith(const core::Value &field, const QString &text)
{
    const QString s = field.isText() ? field.toString()
        : field.isNull()             ? QString()
                                     : field.debugText();
    return s.startsWith(text, Qt::CaseInsensitive);
}

} // namespace

QString СтрокаБыстрогоПоиска(const core::Args &args)
{
    FW_FRAME("СтрокаБыстрогоПоиска");
    runtime::TypeAhead &t = typeAhead();
    // Without arguments the present search string is just read, and nothing is moved.
    if (args.isEmpty())
        return t.fastfindstring();
    const std::optional<int> shift = args.has(1) && args[1].isNumeric()
        ? std::optional<int>(int(args[1].toDouble()))
        : std::optional<int>(0);
    const QString answer = t.fastfindstring(args[0], shift);
    if (answer.isEmpty() || args.size() < 3)
        return answer;
    const QString alias = args[2].isText() ? args[2].toString().trimmed() : QString();
    engine::Session &session = engine::currentSession();
    engine::Cursor *c = alias.isEmpty() ? nullptr : session.cursor(alias);
    if (!c)
        return answer;
    // The selected work area is noted here and selected again at the end, so the caller's
    // selection survives the search.
    const int area = session.selected();
    int field = 0;
    // Callers count fields from 1 and the cursor from 0, so 3 becomes 2. Smaller results are
    // raised to 0, the first field.
    if (args.has(3) && args[3].isNumeric())
        field = std::max(0, int(args[3].toDouble()) - 1);
    else if (args.has(3) && args[3].isText())
        field = std::max(0, c->fieldIndex(args[3].toString()));
    // Zero marks that there is no row to return to, because the cursor stood past the end.
    const qint64 remembered = c->eof() ? 0 : c->key();
    bool done = false;
    // Repeating one letter steps through neighbouring matches. With rows Adam, Anna, Boris and the
    // cursor on Adam, "a" moves to Anna; the next "a" meets Boris, fails, and the search from the
    // top finds Adam again.
    if (answer.size() == 1 && !c->eof() && startsWith(c->value(field), answer)) {
        c->skip(1);
        if (!c->eof() && startsWith(c->value(field), answer))
            done = true;
    }
    if (!done) {
        bool found = false;
        for (c->goTop(); !c->eof(); c->skip(1)) {
            if (startsWith(c->value(field), answer)) {
                found = true;
                break;
            }
        }
        // A failed search has run past the last row, so the cursor is put back on the row it
        // started from.
        if (!found && remembered != 0)
            c->seekKey(remembered);
    }
    session.select(area);
    return answer;
}

} // namespace services
