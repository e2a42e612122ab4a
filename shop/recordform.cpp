/*
 * Opens a record form according to a command, which is either a number or a record object.
 * decodeCommand splits it into a key and a command word; Init_Спр decides whether the form may
 * open, finds the record and registers the form; Show_СПР then sets captions, buttons, fields and
 * focus from a table of modes. Init_Спр has to run first, because it stores the caption that
 * Show_СПР extends. Work on the fields goes through named walkers, applied by one loop to the
 * form's controls, whose return value steers that loop.
 */
#include "shop/recordform.h"

#include "core/array.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/notice.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/session.h"
#include "runtime/objstore.h"
#include "services/beeper.h"
#include "shop/catalogue.h"

#include <QObject>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

bool begins(const QString &text, const QString &word)
{
    return text.startsWith(word, Qt::CaseInsensitive);
}

bool blank(const core::Value &v) { return v.isNull() || v.isEmpty(); }

core::Value decodedObject(const RecordCommand &c)
{
    core::PlainRef o = core::FwObject::create();
    o->set(u"УН"_s, c.key);
    o->set(u"Команда"_s, c.word);
    return o;
}

// A control found by a walk: its name and top.
core::Value found(FieldControl &c)
{
    core::PlainRef o = core::FwObject::create();
    o->set(u"name"_s, c.name());
    o->set(u"top"_s, c.top());
    return o;
}

// One step of a search for the smallest top; acc carries the best control so far. The comparison
// is strict, so the first of equals wins: tops 40, 12, 12 give the second control. With emptyOnly
// a filled control passes the best on unchanged.
core::Value topmost(FieldControl &c, const core::Value *acc, bool emptyOnly)
{
    const core::Value best = acc ? *acc : core::Value();
    if (emptyOnly && !blank(c.value()))
        return best;
    const core::PlainRef b = best.toPlain();
    if (!b || c.top() < b->get(u"top"_s).toDouble())
        return found(c);
    return best;
}

// One row of the mode table read by Show_СПР: the command word, what is added to the caption, the
// sound, the buttons left visible, the button pressed at once, the walkers to run, where focus
// goes, and whether the form closes straight away.
struct Mode {
    QString word;
    QString suffix;
    double sound = 0;
    QStringList buttons;
    QString click;
    // Run in the order listed.
    QStringList actions;
    enum Focus { None, Top, TopEmpty } focus = None;
    bool close = false;
};

// Show_СПР takes the first row whose word begins the command word. No word here begins another, so
// the order of rows is free for now; a longer word sharing a beginning with an existing one would
// have to come before it.
const std::vector<Mode> &modes()
{
    static const std::vector<Mode> m = {
        {u"Добавить"_s, u" (новая запись)"_s, 0.9, {u"cmdAdd"_s, u"cmdEdit"_s, u"cmdExit"_s},
            u"cmdAdd"_s, {u"Value_КодСотрудн"_s}, Mode::TopEmpty, false},
        {u"Смотреть"_s, {}, 0, {u"cmdExit"_s}, {}, {u"Enabled_EQ_F"_s}, Mode::None, false},
        {u"O.Смотреть"_s, {}, 0, {u"cmdExit"_s}, {},
            {u"O_To_Value_ControlSource"_s, u"Enabled_EQ_F"_s}, Mode::None, false},
        {u"O.Редактировать"_s, u" (редактирование)"_s, 0.5, {u"cmdAdd"_s, u"cmdExit"_s}, {},
            {u"O_To_Value_ControlSource"_s}, Mode::Top, false},
        {u"O.Добавить"_s, u" (новая запись)"_s, 0.5, {u"cmdAdd"_s, u"cmdExit"_s}, {},
            {u"O_To_Value_ControlSource"_s, u"Value_КодСотрудн"_s, u"Value_Clear"_s,
                u".ЗаписьРодитель_Init"_s},
            Mode::TopEmpty, false},
        {u"Редактировать"_s, u" (редактирование)"_s, 0.5, {u"cmdAdd"_s, u"cmdEdit"_s, u"cmdExit"_s},
            u"cmdEdit"_s, {}, Mode::Top, false},
        {u"Удалить"_s, u" (удаление)"_s, 0.1, {}, u"cmdDelete"_s, {}, Mode::None, true},
    };
    return m;
}

// The fallback when a form has no command or an unknown one. Its empty button list hides all
// record buttons.
const Mode &readOnlyMode()
{
    static const Mode m {{}, {}, 0, {}, {}, {u"Enabled_EQ_F"_s}, Mode::None, false};
    return m;
}

} // namespace

RecordCommand decodeCommand(const core::Value &command)
{
    RecordCommand c;
    if (command.isNumeric()) {
        const double n = command.toDouble();
        // The key is the whole part without sign; sign and fraction carry only the command. So -15
        // means delete 15, 0 add, 15 edit and 15.1 view.
        c.key = std::trunc(std::abs(n));
        if (n < 0)
            c.word = u"Удалить"_s;
        else if (n == 0)
            c.word = u"Добавить"_s;
        else
            c.word =
                std::round((n - std::trunc(n)) * 10) / 10 == 0 ? u"Редактировать"_s : u"Смотреть"_s;
        return c;
    }
    if (const core::PlainRef rec = command.toPlain()) {
        // The command member is taken out of a clone, so the caller's object keeps it and can be
        // decoded again. Init_Спр and Show_СПР each decode the form's command.
        core::PlainRef copy = rec->clone();
        const QString member = QString::fromUtf16(kCommandMember);
        c.word = rec->get(member).toString();
        copy->remove(member);
        c.key = copy;
        return c;
    }
    core::fail(u"Неверный вызов с "_s + core::VALTOTIP(command, u"C"_s).toString());
    return c;
}

// Works both ways. With one argument, or a blank second one, it decodes into an object with УН and
// Команда; with a command word it encodes the key or record for decodeCommand to read back.
core::Value Get_УН_Команда(const core::Args &args)
{
    FW_FRAME("Get_УН_Команда");
    if (args.isEmpty()) {
        core::fail(u"Неверный вызов"_s);
        return {};
    }
    const core::Value word = args.value(1);
    const bool encode = args.size() > 1 && !blank(word);
    if (!encode)
        return decodedObject(decodeCommand(args[0]));
    const QString w = word.toString();
    if (args[0].isNumeric()) {
        const double k = std::trunc(std::abs(args[0].toDouble()));
        if (begins(w, u"Удалить"_s))
            return -k;
        if (begins(w, u"Добавить"_s))
            return 0;
        if (begins(w, u"Редактировать"_s))
            return k;
        // Words other than the three above end up here as view: key 15 gives 15.1, which decodes
        // to 15 and Смотреть.
        return k + 0.1;
    }
    if (const core::PlainRef rec = args[0].toPlain()) {
        core::PlainRef copy = rec->clone();
        // The prefix leads Show_СПР to the rows that fill controls from the object. It is added
        // only when absent, so encoding twice does not double it.
        copy->set(QString::fromUtf16(kCommandMember), begins(w, u"O."_s) ? w : u"O."_s + w);
        return copy;
    }
    core::fail(u"Неверный вызов с "_s + core::VALTOTIP(args[0], u"C"_s).toString());
    return {};
}

QString Get_Алиас(const RecordForm &form)
{
    if (!form.tag().trimmed().isEmpty())
        return form.tag().trimmed();
    const QStringList writable = form.writableAliases();
    return writable.isEmpty() ? QString() : writable.first();
}

// False means the form must not open. The checks run from the older form through the working table
// and the operator's rights to the record itself, and the form is registered only after all have
// passed.
bool Init_Спр(RecordForm &form, const QString &letters)
{
    FW_FRAME("Init_Спр");
    engine::Session &session = form.session();
    // The work area selected now is selected again on every exit; the record
    // found below stays current.
    const int area = session.selected();
    const auto reselect = qScopeGuard([&session, area] { session.select(area); });

    // One form of a name: the older one closes through its exit button, or
    // comes forward and the new one is refused.
    const core::Value older = runtime::oEXIST({form.formName()});
    // The form itself may already be registered under its name, and must not close itself. An
    // object that is no RecordForm is left alone.
    if (QObject *o = older.toObject().qobject(); o && o != form.formObject()) {
        if (auto *other = dynamic_cast<RecordForm *>(o)) {
            // The exit button is pressed only when usable; otherwise the older form is in the
            // middle of something it cannot leave by that button, so it keeps its place.
            if (other->isRecordButtonUsable(u"cmdExit"_s)) {
                other->clickRecordButton(u"cmdExit"_s);
            } else {
                other->bringForward();
                return false;
            }
        }
    }

    const QString alias = form.loadAlias();
    if (alias.trimmed().isEmpty()) {
        core::fail(u"Не найдена рабочая таблица для формы "_s + form.caption());
        return false;
    }

    // Stays empty for a form opened without a command; the record search and the catalogue caption
    // are then skipped.
    std::optional<RecordCommand> command;
    if (const auto init = form.initCommand()) {
        command = decodeCommand(*init);
        command->alias = alias;
        command->database = session.path();
    }

    if (!letters.trimmed().isEmpty()) {
        const core::Value type = core::vars().get(u"CASHIER_ТИПОПЕРА"_s);
        bool passed = false;
        // One matching letter is enough, and blanks around the commas do not matter: "A, B" is
        // tested as A, then B. A blank list skips the check altogether.
        for (const QString &letter : letters.split(u',')) {
            if (ТипОпера({type, letter.trimmed()}).toBool()) {
                passed = true;
                break;
            }
        }
        if (!passed) {
            core::showNotice(u"Недостаточный уровень доступа оператора!"_s);
            services::BEEPER(3);
            return false;
        }
    }

    // Key 0 is a new record and an object brings its own values, so neither is looked up. A key
    // that is not found refuses the form without a message.
    if (command && !command->isObject() && command->key.toDouble() != 0) {
        engine::Cursor *c = session.cursor(alias);
        session.select(alias);
        if (!c || !c->seekKey(qint64(command->key.toDouble())))
            return false;
    }

    // Kept before the catalogue's caption replaces it. Show_СПР appends its suffix to this one, so
    // a mode with a suffix shows the form's own caption, and a mode without one leaves the
    // catalogue's.
    form.captionOld = form.caption();
    if (command) {
        form.setCaption(catalogueText(alias, u"Caption"_s));
        if (form.hasAuditControls()) {
            // A record object supplies its audit values directly; otherwise the controls are bound
            // to the table, provided it has the field.
            const core::PlainRef rec = command->isObject() ? command->key.toPlain() : nullptr;
            if (command->isObject()) {
                if (rec && rec->has(u"ТК_ОПЕР"_s))
                    form.showAuditValues(rec->get(u"ТК_ОПЕР"_s), rec->get(u"ТК_ДАТА"_s));
            } else if (engine::Cursor *c = session.cursor(alias);
                       c && c->fieldIndex(u"ТК_ОПЕР"_s) >= 0) {
                form.bindAudit(alias);
            }
        }
    }
    // With two arguments the call registers the form under its name. Coming last, it leaves no
    // entry for a form that was refused.
    runtime::oEXIST({form.formName(), form.formObject()});
    return true;
}

// False tells the caller to close the form. The mode's button is pressed before the walkers run
// and before buttons are hidden, so the walkers see the state its click leaves.
bool Show_СПР(RecordForm &form)
{
    FW_FRAME("Show_СПР");
    std::optional<RecordCommand> command;
    if (const auto init = form.initCommand())
        command = decodeCommand(*init);

    const Mode *mode = &readOnlyMode();
    if (command) {
        mode = nullptr;
        for (const Mode &m : modes()) {
            if (begins(command->word, m.word)) {
                mode = &m;
                break;
            }
        }
        if (!mode) {
            core::fail(u"Ошибочная команда "_s + command->word);
            mode = &readOnlyMode();
        }
    }

    if (!mode->suffix.isEmpty())
        form.setCaption(form.captionOld + mode->suffix);
    if (mode->sound > 0)
        services::BEEPER(mode->sound);
    if (!mode->click.isEmpty()) {
        // The key is queued ahead of the click, so it is already waiting when the button's handler
        // runs.
        if (mode->click == u"cmdAdd"_s)
            form.queueKeys(u"A"_s);
        form.clickRecordButton(mode->click);
    }
    bool close = mode->close;
    // A closing mode such as delete is finished after its click; walkers, buttons and focus are
    // skipped, but the form's hook below still runs.
    if (!close) {
        for (const QString &action : mode->actions) {
            // This walker alone needs the record, which it receives as the accumulator; the others
            // run without one.
            if (action == u"O_To_Value_ControlSource"_s)
                ПеребратьПоляСПРпрограммой(form, action, command ? command->key : core::Value());
            else
                ПеребратьПоляСПРпрограммой(form, action);
        }
        for (const QString &b : form.recordButtons()) {
            const bool visible = std::any_of(mode->buttons.begin(), mode->buttons.end(),
                [&b](const QString &n) { return n.compare(b, Qt::CaseInsensitive) == 0; });
            form.setRecordButtonVisible(b, visible);
        }
    }
    // A hook without a value or with true changes nothing; false closes the form. It runs before
    // the focus search, so that search sees whatever the hook did to the controls.
    if (const auto hook = form.showThis(); hook && !*hook)
        close = true;
    if (!close && mode->focus != Mode::None) {
        const QString walker =
            mode->focus == Mode::Top ? u"O_Top_обьект"_s : u"O_Top_обьектEMPTY"_s;
        // The empty value is passed on purpose: it makes this a walk with an accumulator. Without
        // one each control would be compared with nothing and the last would win.
        const core::PlainRef best =
            ПеребратьПоляСПРпрограммой(form, walker, core::Value()).toPlain();
        if (best)
            form.focusMember = best->get(u"name"_s).toString();
    }
    return !close;
}

// Returns the function for one control, or an empty one for an unknown name, which walk reports. A
// logical result means go on (true) or stop (false); any other value becomes the result so far. A
// leading dot names a method of the form.
Walker walkerNamed(const QString &name)
{
    const QString n = name.trimmed();
    if (n.startsWith(u'.')) {
        const QString method = n.mid(1);
        // The name is captured by copy because the returned function outlives this call.
        return [method](RecordForm &form, FieldControl &c, const core::Value *) {
            return form.callWalker(method, c);
        };
    }
    auto is = [&n](const QString &w) { return n.compare(w, Qt::CaseInsensitive) == 0; };
    if (is(u"O_To_Value_ControlSource"_s)) {
        return [](RecordForm &, FieldControl &c, const core::Value *acc) {
            const core::Value rec = acc ? *acc : core::Value();
            const QString binding = c.binding().trimmed();
            if (binding.isEmpty())
                return rec;
            // The part after the last dot is the field name: T.КОД gives КОД. It is kept as the
            // tag, under which O_From_Value later stores the value.
            const QString field = binding.split(u'.').last().trimmed();
            c.setTag(field);
            // Unbound before the value is set, so that the object's value does not go through the
            // old binding.
            c.unbind();
            const core::PlainRef obj = rec.toPlain();
            if (obj && obj->has(field)) {
                c.setValue(obj->get(field));
                c.setEnabled(true);
                c.setReadOnly(false);
            } else {
                // A control whose field the record lacks is hidden rather than shown with a stale
                // value.
                c.setVisible(false);
            }
            return rec;
        };
    }
    if (is(u"Enabled_EQ_F"_s)) {
        return [](RecordForm &, FieldControl &c, const core::Value *) {
            if (c.isEnabled()) {
                c.setEnabled(false);
                c.keepTextReadable();
            }
            return core::Value(true);
        };
    }
    if (is(u"Value_КодСотрудн"_s)) {
        return [](RecordForm &, FieldControl &c, const core::Value *) {
            // True moves on to the next control; the first visible one of this class gets the
            // cashier's code, and the false below ends the walk there.
            if (!c.isVisible() || c.className().compare(u"кодсотрудн"_s, Qt::CaseInsensitive) != 0)
                return core::Value(true);
            auto &vars = core::vars();
            c.setValue(vars.get(u"CASHIER_КОДСОТРУДН"_s));
            c.setEnabled(ТипОпера({vars.get(u"CASHIER_ТИПОПЕРА"_s), u"A"_s}).toBool());
            return core::Value(false);
        };
    }
    if (is(u"Value_Clear"_s)) {
        return [](RecordForm &, FieldControl &c, const core::Value *) {
            const core::Value v = c.value();
            if (!blank(v))
                c.setValue(core::EMPTYVAL(v));
            return core::Value(true);
        };
    }
    if (is(u"O_Top_обьект"_s)) {
        return [](RecordForm &, FieldControl &c, const core::Value *acc) {
            return topmost(c, acc, false);
        };
    }
    if (is(u"O_Top_обьектEMPTY"_s)) {
        return [](RecordForm &, FieldControl &c, const core::Value *acc) {
            return topmost(c, acc, true);
        };
    }
    if (is(u"T_если_все_пустые"_s)) {
        return [](RecordForm &, FieldControl &c, const core::Value *) {
            return core::Value(blank(c.value()));
        };
    }
    if (is(u"T_если_все_непустые"_s)) {
        return [](RecordForm &, FieldControl &c, const core::Value *) {
            // A comment of "*" exempts a control, so it may stay blank without failing the form.
            return core::Value(c.comment().trimmed() == u"*"_s || !blank(c.value()));
        };
    }
    // Needs an accumulator to gather all fields in one object; without one each tagged control
    // would start a new object. Controls without a tag are left out.
    if (is(u"O_From_Value"_s)) {
        return [](RecordForm &, FieldControl &c, const core::Value *acc) {
            core::Value result = acc ? *acc : core::Value();
            if (c.tag().trimmed().isEmpty())
                return result;
            core::PlainRef obj = result.toPlain();
            if (!obj) {
                obj = core::FwObject::create();
                // result and obj now refer to the same object, so the field set below is part of
                // what is returned.
                result = obj;
            }
            obj->set(c.tag().trimmed(), c.value());
            return result;
        };
    }
    return {};
}

namespace {

// acc is null for a plain walk and points to a starting value for a collecting one. A plain walk
// starts at true and turns false at the first false, so tests over all controls succeed on a form
// with none. In a collecting walk false only stops the loop and keeps what was gathered.
core::Value walk(RecordForm &form, const QString &name, const core::Value *acc)
{
    const Walker walker = walkerNamed(name);
    if (!walker) {
        core::fail(u"Неверный параметр "_s + name);
        return acc ? *acc : core::Value(true);
    }
    core::Value result = acc ? *acc : core::Value(true);
    for (FieldControl *c : form.fieldControls()) {
        // Only a collecting walk hands the running result to the next control.
        const core::Value r = walker(form, *c, acc ? &result : nullptr);
        if (r.isLogical()) {
            if (!r.toBool()) {
                if (!acc)
                    result = false;
                break;
            }
            continue;
        }
        result = r;
    }
    return result;
}

} // namespace

core::Value ПеребратьПоляСПРпрограммой(RecordForm &form, const QString &walker)
{
    return walk(form, walker, nullptr);
}

core::Value ПеребратьПоляСПРпрограммой(
    RecordForm &form, const QString &walker, const core::Value &acc)
{
    return walk(form, walker, &acc);
}

} // namespace shop
