/*
 * Implements the inputs of a record form and the buttons that move through, edit, find and print
 * its rows. The inputs turn typed text into typed values through SmartControl, with m_showing
 * marking text put in by code and m_typing keeping the user's text from being overwritten
 * meanwhile. A button click ends in the form's handler or in an own action on the cursor, which is
 * looked up by alias each time, so attach() must come first. The edit flag blocks moving and
 * finding until the record is saved, reverted or deleted. recordChanged() tells the form to show
 * the row again.
 */
#include "controls/recordkit.h"

#include "core/error.h"
#include "core/literal.h"
#include "core/notice.h"
#include "core/vars.h"
#include "engine/collation.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "runtime/guard.h"
#include "services/beeper.h"
#include "services/dialogs.h"
#include "services/printfile.h"

#include <QDir>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTemporaryFile>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace controls {

RecordLabel::RecordLabel(const QString &caption, QWidget *parent)
    : QLabel(caption, parent)
{
}

// RecordField

RecordField::RecordField(Kind kind, QWidget *parent)
    : QLineEdit(parent)
    , SmartControl(this)
    , m_kind(kind)
{
    // Each kind starts with an empty value of its own type, so the value has the right type before
    // any input.
    switch (m_kind) {
    case Kind::Text:
        storeValue(QString());
        break;
    case Kind::Number:
        storeValue(0);
        // Lets through a minus, blanks between digit groups and one comma or point. Unfinished
        // input such as "-" passes too, and textWasEdited() deals with it.
        setValidator(new QRegularExpressionValidator(
            QRegularExpression(u"^-?[0-9 ]*([.,][0-9]*)?$"_s), this));
        break;
    case Kind::DateTime:
        storeValue(core::Value::emptyDateTime());
        setReadOnly(true);
        break;
    }
    // textEdited comes only from the user's edits, not from setText().
    connect(this, &QLineEdit::textEdited, this, &RecordField::textWasEdited);
}

// For n = 6 the pattern is ^[0-9]{0,6}$, so an empty box is valid. It replaces the validator set
// by the constructor.
void RecordField::setDigitsOnly(int n)
{
    setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"^[0-9]{0,%1}$"_s.arg(n)), this));
    setMaxLength(n);
}

void RecordField::setDigitGroups(int digits)
{
    m_groups = digits;
    showValue(value());
}

// The editing flag matters only for zero, which stays visible in a focused box even when zeros are
// otherwise blank.
QString RecordField::shownText(bool editing) const
{
    const core::Value v = value();
    switch (v.kind()) {
    case core::Value::Kind::Text:
        return v.toString();
    case core::Value::Kind::Number:
    case core::Value::Kind::Currency: {
        const double n = v.toDouble();
        if (n == 0 && m_blankZero && !editing)
            return QString();
        // Groups show the whole part without its sign, padded to m_groups digits. A blank goes in
        // wherever the digits left are a multiple of three: 1234 with m_groups 6 is padded to "
        // 1234" and becomes "  1 234".
        if (m_groups > 0) {
            QString digits =
                QString::number(std::trunc(std::abs(n)), 'f', 0).rightJustified(m_groups, u' ');
            QString out;
            for (int i = 0; i < digits.size(); ++i) {
                if (i > 0 && (digits.size() - i) % 3 == 0)
                    out += u' ';
                out += digits.at(i);
            }
            return out;
        }
        if (m_decimals >= 0)
            return QString::number(n, 'f', m_decimals);
        // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 shows as 0.3.
        return QString::number(n, 'g', 15);
    }
    case core::Value::Kind::DateTime: {
        const QDateTime t = v.toDateTime();
        return t.isValid() ? t.toString(u"dd.MM.yyyy HH:mm:ss"_s) : QString();
    }
    case core::Value::Kind::Date: {
        const QDate d = v.toDate();
        return d.isValid() ? d.toString(u"dd.MM.yyyy"_s) : QString();
    }
    default:
        return QString();
    }
}

void RecordField::showValue(const core::Value &)
{
    if (m_typing)
        return; // the box keeps the text as typed
    m_showing = true;
    setText(shownText(hasFocus()));
    m_showing = false;
}

void RecordField::textWasEdited(const QString &text)
{
    if (m_showing || isReadOnly())
        return;
    core::Value typed;
    if (m_kind == Kind::Number) {
        const QString t = QString(text).remove(u' ').replace(u',', u'.');
        bool ok = false;
        const double n = t.toDouble(&ok);
        // An empty box or a lone minus counts as 0; other unreadable text leaves the last value
        // standing.
        if (!ok && !t.isEmpty() && t != u"-"_s)
            return;
        typed = ok ? core::Value(n) : core::Value(0);
    } else if (m_kind == Kind::Text) {
        typed = text.trimmed();
    } else {
        return;
    }
    // A blank typed after "abc" trims back to "abc", so it is no change and nobody is told.
    if (typed == value())
        return;
    // The box keeps the text as typed; the value is the trimmed one.
    m_typing = true;
    // Setting the value can call showValue(), which would replace the text and move the caret
    // while the user types; m_typing stops that.
    SmartControl::setValueByUser(typed);
    m_typing = false;
}

void RecordField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // A blank zero turns into a visible 0 on entry, and the selection below lets the first key
    // typed replace it.
    if (m_kind == Kind::Number && value().toDouble() == 0) {
        m_showing = true;
        setText(shownText(true));
        m_showing = false;
    }
    // Put off to the event loop because the mouse press that gave the focus is handled after this
    // event and would clear the selection. With this as context, the call is dropped if the field
    // is destroyed first.
    QTimer::singleShot(0, this, [this] { selectAll(); });
}

void RecordField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Replaces the text as typed by its display form: "12,50" becomes "12.5" when no decimals or
    // groups are set.
    showValue(value());
}

void RecordField::mousePressEvent(QMouseEvent *event)
{
    // The base call places the caret and drops any selection, so it has to come before
    // selectAll().
    QLineEdit::mousePressEvent(event);
    if (m_selectOnClick)
        selectAll();
}

// RecordMemo

RecordMemo::RecordMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , SmartControl(this)
{
    setTabChangesFocus(true);
    storeValue(QString());
    // Unlike a line edit's textEdited, textChanged also fires for setPlainText(), so the m_showing
    // check is what keeps loaded text from counting as user input.
    connect(this, &QPlainTextEdit::textChanged, this, &RecordMemo::textWasEdited);
}

void RecordMemo::showValue(const core::Value &v)
{
    if (m_typing)
        return;
    m_showing = true;
    // A value that is not text shows as an empty memo.
    setPlainText(v.isText() ? v.toString() : QString());
    m_showing = false;
}

void RecordMemo::textWasEdited()
{
    if (m_showing || isReadOnly())
        return;
    const core::Value typed = toPlainText().trimmed();
    if (typed == value())
        return;
    m_typing = true;
    SmartControl::setValueByUser(typed);
    m_typing = false;
}

void RecordMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // Rewrites the memo only when trimming made a difference, since setPlainText() resets the
    // caret and the undo history.
    if (toPlainText() != value().toString())
        showValue(value());
}

// Copies the Active colours of inputs, labels and buttons into the Disabled group. It works on the
// palette of the moment, so a later change of the text colour needs another call.
void keepTextReadable(QWidget *control)
{
    QPalette p = control->palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        if (p.color(QPalette::Disabled, role) != p.color(QPalette::Active, role))
            p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    }
    control->setPalette(p);
}

// Reaches nested children at any depth, but not the form widget itself.
void refreshBound(QWidget *form)
{
    for (QWidget *w : form->findChildren<QWidget *>()) {
        if (SmartControl *c = smartControl(w); c && c->isBound())
            c->refresh();
    }
}

// RecordButtonSet

namespace {

struct ButtonSpec {
    const char16_t *name;
    const char16_t *caption;
};

// The order here is the order of the buttons in the row and in buttonNames(). clicked() matches
// these names in lower case, so a renamed entry loses its own action.
const ButtonSpec kButtons[] = {
    {u"cmdTop", u"|<"},
    {u"cmdPrev", u"<"},
    {u"cmdNext", u">"},
    {u"cmdEnd", u">|"},
    {u"cmdFind", u"Найти"},
    {u"cmdPrint", u"Печать"},
    {u"cmdAdd", u"Добавить"},
    {u"cmdEdit", u"Изменить"},
    {u"cmdDelete", u"Удалить"},
    {u"cmdExit", u"Выход"},
};

// Shared by ownFind() and recordText(), so a date is found by the same dd.MM.yyyy text that is
// printed. Empty dates give an empty string.
QString fieldText(const core::Value &v)
{
    if (v.isText())
        return v.toString();
    if (v.isDate())
        return v.toDate().isValid() ? v.toDate().toString(u"dd.MM.yyyy"_s) : QString();
    if (v.isDateTime())
        return v.toDateTime().isValid() ? v.toDateTime().toString(u"dd.MM.yyyy HH:mm:ss"_s)
                                        : QString();
    return core::VALTOTIP(v, u"C"_s).toString();
}

void refuse(const QString &text, double signal = 3) { services::D_D({-1, -1, signal, text}); }

} // namespace

// In a conflict the engine's text is left out, and the user is told to cancel and open the record
// again.
QString saveRefusalText(const QString &engineError, bool conflict)
{
    if (conflict)
        return u"Запись изменена или удалена другим пользователем, пока Вы её правили."_s
               u"\rВаши изменения не записаны: нажмите «Отменить» и откройте запись снова."_s;
    return u"Запись не сохранена: "_s + engineError;
}

RecordButtonSet::RecordButtonSet(QWidget *form)
    : QFrame(form)
    , m_form(form)
{
    setObjectName(u"BUTTONSET1"_s);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    for (const ButtonSpec &b : kButtons) {
        const QString name = QString::fromUtf16(b.name);
        auto *button = new QPushButton(QString::fromUtf16(b.caption), this);
        button->setObjectName(name);
        // A click leaves the focus in the field being edited, so its focusOutEvent() does not run.
        // Nothing is lost, as the fields pass on their value at each edit.
        button->setFocusPolicy(Qt::NoFocus);
        // In a dialog push buttons are auto-default, and Enter could then press one that
        // setDefaultButton() did not choose.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, name] { clicked(name); });
        row->addWidget(button);
        m_buttons.emplace(name.toLower(), button);
    }
    button(u"cmdTop"_s)->setEnabled(false);
    button(u"cmdPrev"_s)->setEnabled(false);
    m_cancel = u"cmdExit"_s;
}

const QStringList &RecordButtonSet::buttonNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const ButtonSpec &b : kButtons)
            n << QString::fromUtf16(b.name);
        return n;
    }();
    return names;
}

QPushButton *RecordButtonSet::button(const QString &name) const
{
    const auto it = m_buttons.find(name.toLower());
    return it == m_buttons.end() ? nullptr : it->second;
}

// The session is not owned and must outlive the button set. Table buffering is what lets ownEdit()
// and ownDelete() take changes back with revert(); a read-only cursor is left as it is.
void RecordButtonSet::attach(engine::Session *session, const QString &alias)
{
    m_session = session;
    m_alias = alias;
    if (engine::Cursor *c = cursor(); c && !c->isReadOnly())
        c->setBuffering(engine::Buffering::Table);
}

engine::Cursor *RecordButtonSet::cursor() const
{
    return m_session ? m_session->cursor(m_alias) : nullptr;
}

void RecordButtonSet::setClickHandler(const QString &name, std::function<void()> handler)
{
    m_handlers[name.toLower()] = std::move(handler);
}

void RecordButtonSet::click(const QString &name) { clicked(name); }

void RecordButtonSet::setCancelButton(const QString &name) { m_cancel = name; }

void RecordButtonSet::setDefaultButton(const QString &name)
{
    // At most one button ends up with the flag; an unknown or empty name clears it from all.
    for (auto &[n, b] : m_buttons)
        b->setDefault(n == name.toLower());
    m_default = name;
}

void RecordButtonSet::clicked(const QString &name)
{
    if (const auto it = m_handlers.find(name.toLower()); it != m_handlers.end() && it->second) {
        // Runs a copy, so a handler may replace itself through setClickHandler() while it runs.
        auto handler = it->second;
        handler();
        return;
    }
    const QString n = name.toLower();
    if (n == u"cmdadd"_s)
        ownAdd();
    else if (n == u"cmdedit"_s)
        ownEdit();
    else if (n == u"cmddelete"_s)
        ownDelete();
    else if (n == u"cmdexit"_s)
        ownExit();
    else if (n == u"cmdtop"_s)
        ownTop();
    else if (n == u"cmdprev"_s)
        ownPrev();
    else if (n == u"cmdnext"_s)
        ownNext();
    else if (n == u"cmdend"_s)
        ownEnd();
    else if (n == u"cmdprint"_s)
        ownPrint();
    else if (n == u"cmdfind"_s) {
        QInputDialog ask(m_form);
        ask.setWindowTitle(u"Найти"_s);
        ask.setLabelText(u"Искомый текст:"_s);
        if (runtime::execModal(&ask) == QDialog::Accepted)
            ownFind(ask.textValue());
    }
}

// Tells the user about a failure but neither reverts nor touches the modes; that is left to the
// caller. ownAdd() stays in its mode for another try, while ownDelete() reverts.
bool RecordButtonSet::save()
{
    engine::Cursor *c = cursor();
    if (!c) {
        refuse(u"Не открыта рабочая таблица"_s);
        return false;
    }
    const engine::SaveResult r = c->save();
    if (r.ok)
        return true;
    if (!r.conflicts.empty())
        refuse(saveRefusalText(r.error, true));
    else
        core::fail(saveRefusalText(r.error, false));
    return false;
}

bool RecordButtonSet::ownAdd()
{
    engine::Cursor *c = cursor();
    if (!c) {
        refuse(u"Не открыта рабочая таблица"_s);
        return false;
    }
    // The second press of the same button: it saves, and a failed save keeps the mode and the
    // record on screen.
    if (m_addMode || m_editMode) {
        if (!save())
            return false;
        m_addMode = m_editMode = false;
        emit recordChanged();
        return true;
    }
    if (c->appendBlank() == 0) {
        core::fail(u"Новая запись не добавлена: "_s + c->errorText());
        return false;
    }
    // The edit flag goes on as well because the moves and ownEdit() test only that one; this way
    // cmdEdit also discards a new record.
    m_addMode = m_editMode = true;
    emit recordChanged();
    return true;
}

bool RecordButtonSet::ownEdit()
{
    engine::Cursor *c = cursor();
    if (m_editMode) {
        if (c)
            c->revert();
        m_addMode = m_editMode = false;
        emit recordChanged();
        return true;
    }
    if (!c || c->eof() || c->isReadOnly())
        return false;
    // No recordChanged() here, as no value has changed yet; the form reads editMode() to learn of
    // the switch.
    m_editMode = true;
    return true;
}

bool RecordButtonSet::ownDelete()
{
    engine::Cursor *c = cursor();
    if (!c || c->eof()) {
        services::BEEPER(0.1);
        return false;
    }
    if (m_confirmDelete && !services::D_D({-1, -1, 3, false, u"Удалить эту запись?"_s}).toBool())
        return false;
    if (!c->markDeleted()) {
        core::fail(u"Запись не удалена: "_s + c->errorText());
        return false;
    }
    if (!save()) {
        // Takes the deletion mark back, so that a later save does not delete the record after all.
        c->revert();
        return false;
    }
    m_addMode = m_editMode = false;
    emit recordChanged();
    return true;
}

void RecordButtonSet::ownExit() { emit exitRequested(); }

bool RecordButtonSet::ownTop()
{
    engine::Cursor *c = cursor();
    // Moving is refused during an edit, so the record being changed stays current until it is
    // saved or discarded.
    if (!c || m_editMode)
        return false;
    c->goTop();
    updateNavigation();
    emit recordChanged();
    return true;
}

bool RecordButtonSet::ownPrev()
{
    engine::Cursor *c = cursor();
    if (!c || m_editMode || c->position() == 0)
        return false;
    c->skip(-1);
    updateNavigation();
    emit recordChanged();
    return true;
}

bool RecordButtonSet::ownNext()
{
    engine::Cursor *c = cursor();
    if (!c || m_editMode || c->eof())
        return false;
    c->skip(1);
    // Stepping past the last row lands on the end of file, where there is no record, so the cursor
    // returns to the last row.
    if (c->eof())
        c->goBottom();
    updateNavigation();
    emit recordChanged();
    return true;
}

bool RecordButtonSet::ownEnd()
{
    engine::Cursor *c = cursor();
    if (!c || m_editMode)
        return false;
    c->goBottom();
    updateNavigation();
    emit recordChanged();
    return true;
}

bool RecordButtonSet::ownFind(const QString &text)
{
    engine::Cursor *c = cursor();
    // Both the wanted text and the fields are folded the same way before they are compared.
    const QString wanted = engine::foldRussian(text.trimmed());
    if (!c || m_editMode || wanted.isEmpty())
        return false;
    // From the record after the current one, around to the current one.
    const qint64 n = c->count();
    // With 5 rows and position 3 the order is 4, 0, 1, 2, 3: the current row comes last, so
    // repeated finds go on to the next match. At the end of file, -1 makes the search begin at row
    // 0.
    const qint64 start = c->eof() ? -1 : c->position();
    for (qint64 step = 1; step <= n; ++step) {
        const engine::RowData *row = c->rowAt((start + step + n) % n);
        if (!row)
            continue;
        // Starts at 1, so the first field is not searched, though recordText() prints it.
        for (std::size_t i = 1; i < row->values.size(); ++i) {
            if (engine::foldRussian(fieldText(row->values[i])).contains(wanted)) {
                // Moves by the row's key, not by the index the loop computed.
                c->goKey(row->key);
                updateNavigation();
                emit recordChanged();
                return true;
            }
        }
    }
    core::showNotice(u"Не найдено: "_s + text.trimmed());
    services::BEEPER(0.1);
    return false;
}

QStringList RecordButtonSet::recordText() const
{
    QStringList lines;
    engine::Cursor *c = cursor();
    // Without a current record the list is empty, which ownPrint() takes as nothing to print.
    if (!c || c->eof())
        return lines;
    for (int i = 0; i < c->fieldCount(); ++i)
        lines << c->table().field(i).name + u": "_s + fieldText(c->value(i));
    return lines;
}

bool RecordButtonSet::ownPrint()
{
    const QStringList lines = recordText();
    if (lines.isEmpty())
        return false;
    const QString printer = services::PRNFILE();
    if (printer.isEmpty()) {
        refuse(u"Не выбран принтер для печати"_s);
        return false;
    }
    // The X's become a unique name, and the file is deleted when this method returns.
    QTemporaryFile file(QDir::tempPath() + u"/record_XXXXXX.txt"_s);
    if (!file.open() || file.write((lines.join(u"\r\n"_s) + u"\r\n"_s).toUtf8()) < 0) {
        refuse(u"Не удалось подготовить запись к печати"_s);
        return false;
    }
    // The file is next opened by name, so the buffered text must be written out first.
    file.flush();
    return services::PRNFILE(file.fileName(), printer);
}

void RecordButtonSet::updateNavigation()
{
    engine::Cursor *c = cursor();
    if (!c)
        return;
    const qint64 n = c->count();
    const qint64 pos = c->position();
    // Positions run from 0 to n - 1: with 3 rows, position 2 disables next and end. With no rows
    // or a single one, all four buttons go off.
    const bool atFirst = n == 0 || pos <= 0;
    const bool atLast = n == 0 || pos >= n - 1;
    button(u"cmdTop"_s)->setEnabled(!atFirst);
    button(u"cmdPrev"_s)->setEnabled(!atFirst);
    button(u"cmdNext"_s)->setEnabled(!atLast);
    button(u"cmdEnd"_s)->setEnabled(!atLast);
}

} // namespace controls
