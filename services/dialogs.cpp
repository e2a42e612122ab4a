/*
 * Shows a message box, a choice of buttons or options, or a set of check boxes, picked from the
 * number and types of the arguments. D_D passes its arguments after the first two to
 * classifyDialog, which fills a DialogPlan without showing anything, and then hands the plan to
 * the function for its kind. Questions and information use QMessageBox, the other kinds an
 * AutoForm. The form's answer travels through Var objects that are bound before showModal and read
 * after it.
 */
#include "services/dialogs.h"

#include "core/array.h"
#include "core/error.h"
#include "core/literal.h"
#include "engine/session.h"
#include "runtime/guard.h"
#include "services/autoform.h"
#include "services/keybuffer.h"
#include "services/notice.h"
#include "services/screenpos.h"

#include <QMessageBox>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace services {

namespace {

// In checkDialog digits and D make boxes, while *, ! and ? make buttons. A first item made up of
// these characters alone selects the check dialog.
const QString kCheckFlags = u"012Dd*!?"_s;

QString itemText(const core::Value &v) { return v.isText() ? v.toString() : core::toLiteral(v); }

// Items joined: a CR between an item and the text before it when both are
// not empty; an item of blanks only is appended without a line break.
QString joinItems(const QStringList &items)
{
    // "A", "", "B" gives "A", CR, "B"; a blank item after "A" just lengthens that line.
    QString out;
    for (const QString &item : items) {
        if (item.isEmpty())
            continue;
        if (!out.isEmpty() && !item.trimmed().isEmpty())
            out += u'\r';
        out += item;
    }
    return out;
}

bool onlyFlagCharacters(const QString &s)
{
    // True for an empty string as well, so classifyDialog tests for that case separately.
    return std::all_of(s.begin(), s.end(), [](QChar c) { return kCheckFlags.contains(c); });
}

// Column 2 to 5 of the check dialog array refine option i and its flag.
void refineFromArray(DialogPlan &plan, const core::ArrayRef &array)
{
    const int rows = array->rows();
    // Padding makes flags[i - 1] writable for each row. An option whose flag stays a blank is left
    // out of the dialog by checkDialog.
    if (plan.flags.size() < rows)
        plan.flags = plan.flags.leftJustified(rows, u' ');
    // Row i is applied to option i, which fits when the array's rows begin at the third item,
    // after the flags and the prompt.
    for (int i = 1; i <= rows && i <= plan.options.size(); ++i) {
        QString &text = plan.options[i - 1];
        // A missing column or a null cell gives no value, and the caption or flag then stays as it
        // was.
        const auto cell = [&](int col) -> std::optional<core::Value> {
            if (!array->validCell(i, col))
                return std::nullopt;
            const core::Value &v = array->at(i, col);
            if (v.isNull())
                return std::nullopt;
            return v;
        };
        if (const auto state = cell(2)) {
            if (state->isEmpty()) {
                plan.flags[i - 1] = u'0';
            } else {
                const QString lit = core::toLiteral(*state);
                plan.flags[i - 1] = lit.isEmpty() ? u' ' : lit.at(0);
            }
        }
        if (const auto disabled = cell(3)) {
            // A value in column 3 overrides the caption's own mark: the leading backslashes go
            // first, and one comes back if the cell is not empty.
            while (text.startsWith(u'\\'))
                text.remove(0, 1);
            if (!disabled->isEmpty())
                text.prepend(u'\\');
        }
        // Must run before the tip is placed, because the tip looks for the last backslash.
        if (const auto flags = cell(4); flags && !flags->isEmpty())
            text += u'\\' + itemText(*flags);
        if (const auto tip = cell(5); tip && !tip->isEmpty()) {
            // The tip goes before the flags: "Name\R" becomes "Name", CR, tip, "\R". A backslash
            // at index 0 is the mark from column 3, not the start of flags, so for "\Name" the tip
            // is appended.
            const int last = text.lastIndexOf(u'\\');
            if (last >= 1)
                text.insert(last, u'\r' + itemText(*tip));
            else
                text += u'\r' + itemText(*tip);
        }
    }
}

void promptAsTitle(DialogPlan &plan, const QString &prompt, const QString &fixedTitle)
{
    // A one-line prompt of up to 49 characters fits the title bar; from 50 characters, or with a
    // CR, it moves into the message under a fixed title.
    if (!prompt.contains(u'\r') && prompt.size() < 50) {
        plan.title = prompt;
    } else {
        plan.title = fixedTitle;
        plan.message = prompt;
    }
}

// The pair must be replaced first, or one CR LF would turn into two line breaks.
QString shownText(QString text) { return text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n'); }

void runBox(QMessageBox &box) { runtime::execModal(&box); }

core::Value question(const DialogPlan &plan)
{
    QMessageBox box(QMessageBox::Question, plan.title, shownText(plan.text),
        QMessageBox::Ok | QMessageBox::Cancel, mainWindow());
    box.setObjectName(u"D_D"_s);
    box.setDefaultButton(plan.defaultAnswer ? QMessageBox::Ok : QMessageBox::Cancel);
    // Escape counts as Cancel and so returns false, whatever the default button is.
    box.setEscapeButton(QMessageBox::Cancel);
    runBox(box);
    return box.clickedButton() == box.button(QMessageBox::Ok);
}

core::Value information(const DialogPlan &plan)
{
    QMessageBox box(
        QMessageBox::Information, plan.title, shownText(plan.text), QMessageBox::Ok, mainWindow());
    box.setObjectName(u"D_D"_s);
    runBox(box);
    return false;
}

AutoForm *newForm(const DialogPlan &plan)
{
    auto *form = new AutoForm(mainWindow());
    form->setWindowTitle(plan.title);
    form->setMessage(plan.message);
    form->setObjectName(u"D_D"_s);
    return form;
}

core::Value buttonChoice(const DialogPlan &plan)
{
    const int n = int(plan.options.size());
    // The answer is read from the Var and not from the form, so it is still there if the form is
    // gone after showModal.
    QPointer<AutoForm> form = newForm(plan);
    for (int i = 0; i < n; ++i)
        form->setButtonCaption(i + 1, plan.options.at(i));
    // A default of 5 with 3 buttons presets 3. The clamp needs n of at least 1, which holds
    // because classifyDialog picks buttons only from three items up.
    const int preset = plan.hasDefault ? std::clamp(int(plan.defaultChoice), 1, n) : 1;
    Var choice = makeVar(preset);
    form->bindButtons(choice);
    form->showModal();
    return choice->isNull() ? 0 : int(choice->toDouble());
}

core::Value optionChoice(const DialogPlan &plan)
{
    const int n = int(plan.options.size());
    QPointer<AutoForm> form = newForm(plan);
    for (int i = 0; i < n; ++i)
        form->setOptionCaption(i + 1, plan.options.at(i));
    // Unlike the buttons, options may start with none chosen, which is 0.
    const int preset = plan.hasDefault ? std::clamp(int(plan.defaultChoice), 0, n) : 0;
    Var option = makeVar(preset);
    Var button = makeVar(0);
    form->bindOptions(option);
    form->setButtonCaption(1, u"O'K\\!R"_s);
    form->setButtonCaption(2, u"Возврат\\?C"_s);
    form->bindButtons(button);
    form->showModal();
    // Choosing an option is not enough: it counts only when button 1 confirms it, and otherwise
    // the result is 0.
    if (!button->isNull() && button->toDouble() == 1 && !option->isNull())
        return int(option->toDouble());
    return 0;
}

core::Value checkDialog(const DialogPlan &plan)
{
    QPointer<AutoForm> form = newForm(plan);
    enum class Role { Box, Button, Out };
    // One entry per option, in step with buttonOf, so the result can be rebuilt in option order
    // after boxes and buttons were numbered separately.
    std::vector<Role> roles;
    std::vector<int> buttonOf; // the button number of each button option
    QString state;
    int boxes = 0;
    int buttons = 0;
    int cancelButton = 0;
    bool hasOk = false;
    bool hasCancel = false;
    for (int i = 0; i < plan.options.size(); ++i) {
        // Options beyond the end of the flags become boxes with state 0.
        const QChar f = i < plan.flags.size() ? plan.flags.at(i) : QChar(u'0');
        if (f.isDigit() || f == u'D' || f == u'd') {
            ++boxes;
            form->initCheck(plan.options.at(i), boxes);
            state += f;
            roles.push_back(Role::Box);
            buttonOf.push_back(0);
        } else if (f == u'*' || f == u'!' || f == u'?') {
            ++buttons;
            form->setButtonCaption(buttons, plan.options.at(i));
            if (f == u'!')
                hasOk = true;
            if (f == u'?') {
                hasCancel = true;
                cancelButton = buttons;
            }
            roles.push_back(Role::Button);
            buttonOf.push_back(buttons);
        } else {
            // Neither shown nor given a character in the result.
            roles.push_back(Role::Out);
            buttonOf.push_back(0);
        }
    }
    // The standard buttons are numbered after the caller's own. Each is added only when no option
    // took its part with ! or ?.
    if (!hasOk)
        form->setButtonCaption(++buttons, u"O'K\\!R"_s);
    if (!hasCancel) {
        form->setButtonCaption(++buttons, u"Возврат\\?C"_s);
        cancelButton = buttons;
    }
    Var checks = makeVar(state);
    Var button = makeVar(0);
    form->setControlSourceCheck(checks);
    form->bindButtons(button);
    form->showModal();

    // Without boxes the result is empty whichever button was pressed.
    if (button->isNull() || checks->isNull() || boxes == 0)
        return QString();
    const int pressed = int(button->toDouble());
    if (pressed == 0 || pressed == cancelButton)
        return QString();
    const QString final = checks->toString();
    QString result;
    int box = 0;
    for (std::size_t i = 0; i < roles.size(); ++i) {
        // With flags "10*" and unchanged boxes, the third option as button gives "10*", while the
        // added O'K gives "10 ". A state text shorter than the number of boxes is filled with
        // blanks.
        if (roles[i] == Role::Box) {
            ++box;
            result += box <= final.size() ? final.at(box - 1) : QChar(u' ');
        } else if (roles[i] == Role::Button) {
            result += buttonOf[i] == pressed ? u'*' : u' ';
        }
    }
    return result;
}

} // namespace

DialogPlan classifyDialog(const core::Args &args)
{
    DialogPlan plan;
    QStringList items;
    int logicals = 0;
    int numbers = 0;
    core::ArrayRef lastArray;
    for (int i = 0; i < args.size() && i < 16; ++i) {
        const core::Value &a = args[i];
        switch (a.kind()) {
        case core::Value::Kind::Logical:
            ++logicals;
            plan.defaultAnswer = a.toBool();
            break;
        case core::Value::Kind::Number:
            // The first number is the signal; of the later ones the last becomes the default
            // choice.
            if (numbers == 0) {
                plan.signal = a.toDouble();
            } else {
                plan.hasDefault = true;
                plan.defaultChoice = a.toDouble();
            }
            ++numbers;
            break;
        case core::Value::Kind::Text:
            items << a.toString();
            break;
        case core::Value::Kind::Array: {
            lastArray = a.toArray();
            const int rows = lastArray->rows();
            // A two-dimensional array gives its first column as items; its other columns are read
            // later by refineFromArray.
            for (int r = 1; r <= rows; ++r)
                items << itemText(
                    lastArray->isTwoDimensional() ? lastArray->at(r, 1) : lastArray->at(r));
            break;
        }
        default:
            core::fail(u"Неверный тип параметра "_s + QString::number(i + 1) + u' '
                + a.typeLetter().toUpper());
            break;
        }
    }

    // Tested first, so a single logical makes a question however many items there are.
    if (logicals > 0) {
        plan.kind = DialogKind::Question;
        plan.title = u"Ваше решение"_s;
        plan.text = joinItems(items);
        return plan;
    }
    if (items.isEmpty()) {
        plan.kind = DialogKind::Information;
        return plan;
    }
    if (items.size() <= 2) {
        plan.kind = DialogKind::Information;
        plan.title = u"Информация"_s;
        plan.text = joinItems(items);
        return plan;
    }
    const QString first = items.first();
    // A second number means a default choice, which check dialogs do not have. An empty first item
    // counts as flags only when an array is there to supply them. "01", "Options", "A", "B" gives
    // flags "01" and options "A" and "B".
    if (numbers <= 1 && (!first.isEmpty() || lastArray) && onlyFlagCharacters(first)) {
        plan.kind = DialogKind::Checks;
        plan.flags = first;
        plan.options = items.mid(2);
        promptAsTitle(plan, items.at(1), u"Отметьте опции"_s);
        if (lastArray && lastArray->columns() >= 2)
            refineFromArray(plan, lastArray);
        return plan;
    }
    plan.options = items.mid(1);
    // The whole caption counts, marks included. One caption of 13 characters turns the entire set
    // into options.
    const bool shortOnes = std::all_of(
        plan.options.begin(), plan.options.end(), [](const QString &s) { return s.size() <= 12; });
    plan.kind = shortOnes ? DialogKind::Buttons : DialogKind::Options;
    promptAsTitle(plan, first, shortOnes ? u"Выберите вариант"_s : u"Отметьте вариант"_s);
    return plan;
}

core::Value D_D(const core::Args &args)
{
    FW_FRAME("D_D");
    // The position pair is cut off, so argument numbers in classifyDialog's error message count
    // from the third argument here.
    const DialogPlan plan = classifyDialog(args.mid(2));
    if (plan.signal > 0)
        beep(plan.signal);
    clearTypeahead();
    // Around a dialog form the selected work area is kept.
    engine::Session &session = engine::currentSession();
    // The destructor runs after the dialog function has returned, whichever case was taken, and
    // also on an exception.
    struct KeepArea {
        engine::Session &s;
        int area;
        ~KeepArea() { s.select(area); }
    } keep {session, session.selected()};
    switch (plan.kind) {
    case DialogKind::Question:
        return question(plan);
    case DialogKind::Information:
        return information(plan);
    case DialogKind::Buttons:
        return buttonChoice(plan);
    case DialogKind::Options:
        return optionChoice(plan);
    case DialogKind::Checks:
        return checkDialog(plan);
    }
    return false;
}

} // namespace services
