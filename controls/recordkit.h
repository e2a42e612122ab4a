#pragma once

#include "controls/controlcore.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include <functional>
#include <map>

class QPushButton;

namespace engine {
class Cursor;
class Session;
} // namespace engine

// The record kit: the label, one-line field and memo controls of a record
// form and its record button set, which works on the buffered rows of one
// work area.
namespace controls {

// A label beside an input.
class RecordLabel : public QLabel
{
    Q_OBJECT
public:
    explicit RecordLabel(const QString &caption, QWidget *parent = nullptr);
};

// The one-line field. Its value keeps the type of what it shows: text, a
// number or a date-time. Text drops its leading and trailing blanks, an
// empty value (0 for numbers) shows blank, entering selects the whole text.
class RecordField : public QLineEdit, public SmartControl
{
    Q_OBJECT
public:
    enum class Kind { Text, Number, DateTime };
    explicit RecordField(Kind kind = Kind::Text, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // Digits only, at most n of them (a postal code).
    void setDigitsOnly(int n);
    // Numbers shown in groups of three digits, as many as given ("999 999").
    void setDigitGroups(int digits);
    // Whether 0 shows blank (true) or as "0".
    void setBlankZero(bool on) { m_blankZero = on; }
    // Decimals a number shows (-1: as many as it has).
    void setDecimals(int n) { m_decimals = n; }
    // A click into the box selects its whole text too.
    void setSelectOnClick(bool on) { m_selectOnClick = on; }

signals:
    void userChanged();

protected:
    void showValue(const core::Value &value) override;
    void ownUserChange() override { emit userChanged(); }
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void textWasEdited(const QString &text);
    QString shownText(bool editing) const;

    Kind m_kind;
    int m_groups = 0;
    int m_decimals = -1;
    bool m_blankZero = true;
    bool m_selectOnClick = false;
    bool m_showing = false;
    bool m_typing = false;
};

// The memo: a multi-line text box whose value is its text without leading
// and trailing blanks; Tab leaves it.
class RecordMemo : public QPlainTextEdit, public SmartControl
{
    Q_OBJECT
public:
    explicit RecordMemo(QWidget *parent = nullptr);

signals:
    void userChanged();

protected:
    void showValue(const core::Value &value) override;
    void ownUserChange() override { emit userChanged(); }
    void focusOutEvent(QFocusEvent *event) override;

private:
    void textWasEdited();
    bool m_showing = false;
    bool m_typing = false;
};

// Makes a disabled control show its value in the normal text colour.
void keepTextReadable(QWidget *control);

// Reloads every bound smart control inside the widget from its source.
void refreshBound(QWidget *form);

// The record button set BUTTONSET1: cmdAdd, cmdEdit, cmdDelete, cmdExit,
// cmdTop, cmdPrev, cmdNext, cmdEnd, cmdFind, cmdPrint, over the cursor of one
// work area, which it edits under table buffering.
//
// Its own actions: add starts a new buffered record and enters add mode (the
// edit flag goes on too), or inside either mode saves and leaves the mode;
// edit enters edit mode, or inside it discards the changes and leaves it;
// delete removes the current record; exit closes the form; the navigation
// buttons move through the rows; find looks for a text in the rows; print
// prints the current record. A click runs the form's handler of the button
// when it has one, else the button's own action.
class RecordButtonSet : public QFrame
{
    Q_OBJECT
public:
    explicit RecordButtonSet(QWidget *form);

    static const QStringList &buttonNames();
    QPushButton *button(const QString &name) const; // case-blind; nullptr when none

    // The work area whose rows the buttons work on; sets table buffering.
    void attach(engine::Session *session, const QString &alias);
    engine::Cursor *cursor() const;

    bool addMode() const { return m_addMode; }
    bool editMode() const { return m_editMode; }

    // The form's own handler of a button's click (empty: the own action).
    void setClickHandler(const QString &name, std::function<void()> handler);
    // Clicks the button as the user does (a hidden or disabled one too).
    void click(const QString &name);

    // Esc and Enter go to the buttons that carry the cancel and default flags.
    void setCancelButton(const QString &name);
    QString cancelButton() const { return m_cancel; }
    void setDefaultButton(const QString &name);
    QString defaultButton() const { return m_default; }

    // The own actions. Each says whether it did what it was asked; a refusal
    // has been told to the user.
    bool ownAdd();
    bool ownEdit();
    bool ownDelete();
    void ownExit();
    bool ownTop();
    bool ownPrev();
    bool ownNext();
    bool ownEnd();
    bool ownFind(const QString &text);
    bool ownPrint();

    // The current record as lines of field names and values (what print prints).
    QStringList recordText() const;
    // Asks the delete question before deleting (true; tests turn it off).
    void setConfirmDelete(bool on) { m_confirmDelete = on; }

signals:
    // The current record or its values changed under the controls.
    void recordChanged();
    // The exit action: the form closes.
    void exitRequested();

private:
    void clicked(const QString &name);
    bool save();
    void updateNavigation();

    QWidget *m_form;
    engine::Session *m_session = nullptr;
    QString m_alias;
    std::map<QString, QPushButton *> m_buttons;
    std::map<QString, std::function<void()>> m_handlers;
    QString m_cancel;
    QString m_default;
    bool m_addMode = false;
    bool m_editMode = false;
    bool m_confirmDelete = true;
};

// The message a failed save shows.
QString saveRefusalText(const QString &engineError, bool conflict);

} // namespace controls
