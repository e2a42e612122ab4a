/*
 * Shows one table record, or one object of values, in a modal dialog with a private session. A
 * derived constructor calls openData and then adds its inputs; after that the order is load,
 * create and run, as registerRecordForm does it. The save button checks the inputs, then either
 * saves the bound record or collects the values into an object that run returns. ВыборСтрокиСделан
 * opens such a form for a document line and lends it a writer through a static slot, so the line
 * is stored while its form is still open.
 */
#include "shop/forms/formwizstd.h"

#include "controls/datebox.h"
#include "core/array.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/notice.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/query.h"
#include "runtime/guard.h"
#include "runtime/screen.h"
#include "services/beeper.h"
#include "services/dialogs.h"
#include "services/talkwindow.h"
#include "shop/catalogue.h"
#include "shop/privatesession.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

bool blank(const core::Value &v) { return v.isNull() || v.isEmpty(); }

// Member, field and tag names are compared without regard to case or outer blanks.
bool same(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// One slot for the whole program. It carries a writer past openRecordForm, whose arguments are
// plain values, to the form that is created by name further down.
ObjectWriter &pendingWriter()
{
    static ObjectWriter writer;
    return writer;
}

} // namespace

// The writer set before is kept and put back by the destructor, so scopes may nest, and a writer
// that no form took does not stay in the slot.
ObjectWriterScope::ObjectWriterScope(ObjectWriter writer)
    : m_previous(std::move(pendingWriter()))
{
    pendingWriter() = std::move(writer);
}

ObjectWriterScope::~ObjectWriterScope() { pendingWriter() = std::move(m_previous); }

// Empties the slot while taking, so a form opened later from inside the line form does not get the
// same writer.
ObjectWriter ObjectWriterScope::take() { return std::exchange(pendingWriter(), {}); }

// FieldAdapter

FieldAdapter::FieldAdapter(
    QWidget *form, QWidget *widget, controls::SmartControl *smart, QString cls)
    : m_form(form)
    , m_widget(widget)
    , m_smart(smart)
    , m_class(std::move(cls))
{
}

void FieldAdapter::bind(engine::Session &session, const QString &alias, const QString &field)
{
    m_smart->bindTo(controls::fieldSource(session, alias, field));
    // Kept as text such as Поставка.Кодтовара, because ЗаписьРодитель_Init compares it to find the
    // link field.
    m_binding = alias + u'.' + field;
}

QString FieldAdapter::name() const { return m_widget->objectName(); }

core::Value FieldAdapter::value() const { return m_smart->value(); }

void FieldAdapter::setValue(const core::Value &v) { m_smart->setValue(v); }

bool FieldAdapter::isEnabled() const { return m_widget->isEnabled(); }

void FieldAdapter::setEnabled(bool on) { m_widget->setEnabled(on); }

// Asks isHidden, since isVisible would be false for an input whose form has not been shown yet.
bool FieldAdapter::isVisible() const { return !m_widget->isHidden(); }

void FieldAdapter::setVisible(bool on) { m_widget->setVisible(on); }

// Only line and memo inputs have a read-only state here; for other widgets, such as lists, the
// call does nothing.
void FieldAdapter::setReadOnly(bool on)
{
    if (auto *line = qobject_cast<QLineEdit *>(m_widget))
        line->setReadOnly(on);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(m_widget))
        memo->setReadOnly(on);
}

// Measured in the form's coordinates, so that inputs with different parents can be compared.
int FieldAdapter::top() const { return m_widget->mapTo(m_form, QPoint(0, 0)).y(); }

QString FieldAdapter::comment() const { return m_smart->comment(); }

QString FieldAdapter::tag() const { return m_smart->tag(); }

void FieldAdapter::setTag(const QString &tag) { m_smart->setTag(tag); }

void FieldAdapter::unbind()
{
    m_smart->unbind();
    // With the binding empty, ЗаписьРодитель_Init goes by the control's tag instead.
    m_binding.clear();
}

void FieldAdapter::keepTextReadable() { controls::keepTextReadable(m_widget); }

// FormWizStd

FormWizStd::FormWizStd(const QString &objectName, QWidget *parent)
    : QDialog(parent ? parent : runtime::screen())
    , m_session(objectName)
{
    setObjectName(objectName);
    setWindowTitle(u"FormWizStd"_s);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setModal(true);
    if (runtime::Screen *s = runtime::screen())
        setWindowIcon(s->windowIcon());
    // Drawn only once the mode step has succeeded.
    setUpdatesEnabled(false);

    auto *outer = new QVBoxLayout(this);
    m_grid = new QGridLayout;
    m_grid->setColumnStretch(1, 1);
    m_grid->setColumnMinimumWidth(1, 360);
    outer->addLayout(m_grid);

    auto *audit = new QHBoxLayout;
    // The two audit boxes start hidden, and that state also serves as a switch: cmdAddClick stamps
    // operator and time only when the operator box has been shown by bindAudit or showAuditValues.
    m_auditOperator = new кодопера(this, &m_session);
    m_auditOperator->setObjectName(u"ТК_ОПЕР"_s);
    m_auditOperator->setEnabled(false);
    m_auditOperator->setFocusPolicy(Qt::NoFocus);
    m_auditOperator->setToolTip(u"Ввел сотрудник (оператор программы)"_s);
    m_auditOperator->hide();
    m_auditTime = new controls::RecordField(controls::RecordField::Kind::DateTime, this);
    m_auditTime->setObjectName(u"ТК_ДАТА"_s);
    m_auditTime->setEnabled(false);
    m_auditTime->setReadOnly(true);
    m_auditTime->setFocusPolicy(Qt::NoFocus);
    m_auditTime->setToolTip(u"Когда ввел дата/время"_s);
    m_auditTime->hide();
    audit->addWidget(m_auditOperator, 2);
    audit->addWidget(m_auditTime, 1);
    outer->addLayout(audit);

    m_buttons = new controls::RecordButtonSet(this);
    m_buttons->setToolTip(u"Кнопки управления записью в таблицу (справочник)"_s);
    m_buttons->setFocusPolicy(Qt::NoFocus);
    const std::pair<const char16_t *, const char16_t *> tips[] = {{u"cmdExit", u"Выход"},
        {u"cmdAdd", u"Записать"}, {u"cmdEdit", u"Отменить"}, {u"cmdDelete", u"Удалить"}};
    for (const auto &[name, tip] : tips)
        m_buttons->button(QString::fromUtf16(name))->setToolTip(QString::fromUtf16(tip));
    m_buttons->button(u"cmdAdd"_s)->setText(u"Записать"_s);
    m_buttons->button(u"cmdEdit"_s)->setText(u"Отменить"_s);
    m_buttons->setDefaultButton(u"cmdAdd"_s);
    m_buttons->setCancelButton(u"cmdExit"_s);
    // Save and cancel get handlers of the form, which call the button set's own work through
    // ownAdd and ownEdit at the point where it fits.
    m_buttons->setClickHandler(u"cmdAdd"_s, [this] { cmdAddClick(); });
    m_buttons->setClickHandler(u"cmdEdit"_s, [this] { cmdEditClick(); });
    connect(m_buttons, &controls::RecordButtonSet::recordChanged, this,
        [this] { controls::refreshBound(this); });
    connect(m_buttons, &controls::RecordButtonSet::exitRequested, this, [this] { finish(); });
    outer->addWidget(m_buttons);
}

// m_session is a member and is destroyed before QWidget deletes the child widgets, so a bound
// input would outlive the data it reads.
FormWizStd::~FormWizStd()
{
    // The widgets read the session through their bindings: unbind them first.
    for (auto &f : m_fields)
        f->smart()->unbind();
    m_auditOperator->unbind();
    m_auditTime->unbind();
}

// Stops at the first table that fails and returns false, with the tables before it already open.
// Each table is opened under its own name as alias, read-only unless it is marked writable.
bool FormWizStd::openData(const std::vector<Table> &tables)
{
    if (!m_session.open(databasePath(), engine::OpenMode::Shared, databaseTables())) {
        core::fail(u"Не открыта база данных: "_s + m_session.errorText());
        return false;
    }
    Load_Спр(m_session);
    m_writable.clear();
    for (const Table &t : tables) {
        engine::Cursor *c = m_session.use(t.name, t.name, 0, !t.writable);
        if (!c) {
            core::fail(u"Не открыта таблица "_s + t.name + u": "_s + m_session.errorText());
            return false;
        }
        if (!t.order.isEmpty())
            c->setOrder(t.order);
        if (t.writable)
            m_writable << t.name;
    }
    // After the tables, since this list was created over the same session.
    m_auditOperator->fill();
    const QString alias = Get_Алиас(*this);
    if (!alias.isEmpty())
        m_buttons->attach(&m_session, alias);
    return true;
}

// Needs the tables opened by the constructor. It sets Load_Alias, on which create and the parent
// link depend, so it has to run before create.
void FormWizStd::load()
{
    FW_FRAME("formwizstd.Load");
    Load_Спр(m_session);
    const QString alias = Get_Алиас(*this);
    if (!alias.isEmpty() && m_session.area(alias)) {
        m_session.select(alias);
        Load_Alias = catalogueText(alias, u"Alias"_s);
        setCaption(catalogueText(alias, u"Caption"_s));
    } else {
        // Without a usable alias a free area is selected, so that no other table is taken for the
        // working one.
        m_session.select(m_session.freeArea());
        core::fail(u"Не найден алиас справочника"_s);
    }
}

// Returns false when the command is missing or of a wrong type, or when Init_Спр refuses;
// registerRecordForm then deletes the form without running it.
bool FormWizStd::create(const core::Args &args)
{
    FW_FRAME("formwizstd.Init");
    if (args.isEmpty()) {
        core::fail(u"Неверный вызов с "_s + u"без параметра 1"_s);
        return false;
    }
    const core::Value &command = args[0];
    // A command is either a number or an object; other types are refused with their text in the
    // message.
    if (!command.isNumeric() && !command.toPlain()) {
        core::fail(u"Неверный вызов с "_s + core::VALTOTIP(command, u"C"_s).toString());
        return false;
    }
    Init_Команда = command;
    // Only a form called with an object uses the writer. For other commands it stays in the slot
    // until its scope ends.
    if (decodeCommand(command).isObject())
        m_objectWriter = ObjectWriterScope::take();
    if (args.size() > 1)
        Init_СпрРодитель = args[1];
    if (args.size() > 2)
        Init_СпрРодительУН = args[2];

    // The three places are the parent table, the parent's key and the link field. They are reset
    // first, so missing arguments leave nulls, and ЗаписьРодитель_Init does nothing while one of
    // them is blank.
    ЗаписьРодитель = {core::Value(), core::Value(), core::Value()};
    if (args.size() > 1)
        ЗаписьРодитель[0] = args[1];
    if (args.size() > 2)
        ЗаписьРодитель[1] = args[2];
    if (!blank(ЗаписьРодитель[0]) && !blank(ЗаписьРодитель[1]) && !Load_Alias.isEmpty()) {
        // The parent's name is turned into its alias first, because the search for the link field
        // on the next line uses it.
        ЗаписьРодитель[0] = FromСтруктураБД({ЗаписьРодитель[0], u"Alias"_s});
        ЗаписьРодитель[2] = FromСтруктураБД({ЗаписьРодитель[0], u"2UnField"_s, Load_Alias});
    }

    // The disabled box takes the window's colour as its background.
    QPalette p = m_auditOperator->palette();
    p.setColor(QPalette::Disabled, QPalette::Base, palette().color(QPalette::Window));
    m_auditOperator->setPalette(p);

    // The derived form's own step runs before Init_Спр; DocumentForm, for one, switches its line
    // buttons off there.
    Init_This();
    return Init_Спр(*this, Init_Level);
}

// Blocks until the form closes. Only an object is handed back, so a form that saved its record in
// the table itself returns an empty value.
core::Value FormWizStd::run()
{
    runtime::execModal(this);
    return ВозвращаемоеЗначение.isObject() ? ВозвращаемоеЗначение : core::Value();
}

void FormWizStd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A widget gets a show event each time it is shown again, but the set-up must run only once.
    if (m_shown)
        return;
    m_shown = true;
    if (!DeleteThisFormPlease) {
        // Lays the widgets out at once, so that positions such as FieldAdapter::top are real
        // before Show_СПР runs.
        if (layout())
            layout()->activate();
        // The inputs show the record the set-up found.
        controls::refreshBound(this);
        if (!Show_СПР(*this))
            DeleteThisFormPlease = true;
        else
            setUpdatesEnabled(true);
    } else {
        DeleteThisFormPlease = false;
    }
    // Posted to the event loop, so that closing the form or moving the focus happens after the
    // show event has ended.
    QTimer::singleShot(0, this, [this] { activated(); });
}

bool FormWizStd::event(QEvent *event)
{
    // Activation can arrive before the first show is dealt with, and is ignored until then.
    if (event->type() == QEvent::WindowActivate && m_shown)
        activated();
    return QDialog::event(event);
}

void FormWizStd::activated()
{
    // A pending request to close comes before the focus, which would be pointless in a form that
    // is going away.
    if (DeleteThisFormPlease && *DeleteThisFormPlease) {
        finish();
        return;
    }
    if (focusMember.isEmpty())
        return;
    if (auto *w = findChild<QWidget *>(focusMember); w && !w->isHidden() && w->isEnabled())
        w->setFocus(Qt::OtherFocusReason);
    // Cleared even if the widget was missing, hidden or disabled: the wish is tried once, so later
    // activations do not pull the focus back.
    focusMember.clear();
}

void FormWizStd::reject()
{
    // Esc and the close box go to the button that carries the cancel flag.
    const QString cancel = m_buttons->cancelButton();
    // If the cancel button is missing, hidden or disabled, the form closes directly, so Esc and
    // the close box do not go dead.
    if (!m_finishing && isRecordButtonUsable(cancel)) {
        m_buttons->click(cancel);
        return;
    }
    finish();
}

void FormWizStd::finish()
{
    if (m_finishing)
        return;
    m_finishing = true;
    QDialog::done(QDialog::Rejected);
}

void FormWizStd::done(int result)
{
    // Whatever closes the form, buffered changes that were not saved go.
    if (engine::Cursor *c = m_session.cursor(Load_Alias); c && c->hasChanges())
        c->revert();
    m_finishing = true;
    QDialog::done(result);
}

void FormWizStd::ЗавершитьФорму() { DeleteThisFormPlease = true; }

// Runs for one control at a time and gives the parent's key to the link field only. With
// Load_Alias Поставка and the link Кодтовара, the control bound to Поставка.Кодтовара gets it and
// the others are left alone.
void FormWizStd::ЗаписьРодитель_Init(FieldControl &control)
{
    for (const core::Value &v : ЗаписьРодитель) {
        if (blank(v))
            return;
    }
    const QString link = ЗаписьРодитель[2].toString();
    const bool isLink = control.binding().isEmpty()
        ? same(control.tag(), link)
        : same(control.binding(), Load_Alias + u'.' + link);
    if (isLink)
        control.setValue(ЗаписьРодитель[1]);
}

// The word goes into the refusal texts of cmdAddClick: in add mode the user reads that Добавление
// is impossible. An object form in neither mode gets the neutral Запись.
QString FormWizStd::actionWord() const
{
    if (m_buttons->addMode())
        return u"Добавление"_s;
    if (m_buttons->editMode())
        return u"Изменение"_s;
    return u"Запись"_s;
}

// The button has two jobs. In add or edit mode, or for an object, it checks and saves and then
// leaves the form; otherwise it starts a new record and the form stays open.
void FormWizStd::cmdAddClick()
{
    FW_FRAME("formwizstd.cmdAdd");
    // A control whose validation refuses keeps the focus and the save waits.
    if (!controls::validateFocused(this))
        return;
    const bool allEmpty = ПеребратьПоляСПРпрограммой(*this, u"T_если_все_пустые"_s).toBool();
    const bool allFilled = ПеребратьПоляСПРпрограммой(*this, u"T_если_все_непустые"_s).toBool();
    const std::optional<RecordCommand> command =
        Init_Команда ? std::optional(decodeCommand(*Init_Команда)) : std::nullopt;
    const bool object = command && command->isObject();

    if (m_buttons->addMode() || m_buttons->editMode() || object) {
        const QString word = actionWord();
        // Tested before the next check, since a wholly empty form would usually fail that one too
        // and should get the clearer message.
        if (allEmpty) {
            services::D_D(
                {-1, -1, 3, u"Данные вообще не заполнены.\r"_s + word + u" невозможно"_s});
            return;
        }
        if (!allFilled) {
            services::D_D({-1, -1, 3, u"Не все данные заполнены.\r"_s + word + u" невозможно"_s});
            return;
        }
        const bool stamp = !m_auditOperator->isHidden();
        const auto &vars = core::vars();
        if (object) {
            core::Value values =
                ПеребратьПоляСПРпрограммой(*this, u"O_From_Value"_s, core::Value());
            // The walk may return no object; an empty one is made so that the stamp below has
            // somewhere to go.
            if (!values.toPlain())
                values = core::FwObject::create();
            if (stamp) {
                values.toPlain()->set(u"ТК_ОПЕР"_s, vars.get(u"CASHIER_КОДСОТРУДН"_s));
                values.toPlain()->set(u"ТК_ДАТА"_s, core::now());
            }
            // Written before the form closes: a refusal keeps the values here.
            if (m_objectWriter && !m_objectWriter(values.toPlain()))
                return;
            // Set only after the writer has agreed; run hands this object to the caller.
            ВозвращаемоеЗначение = values;
        } else {
            // The stamp is put into the bound boxes before ownAdd, so it is stored in the same
            // save as the entered data.
            if (stamp) {
                m_auditOperator->setValue(vars.get(u"CASHIER_КОДСОТРУДН"_s));
                m_auditTime->setValue(core::now());
            }
            // The form closes only once the save has succeeded; a refusal has
            // been told and the entered data stay.
            if (!m_buttons->ownAdd())
                return;
        }
        m_buttons->click(u"cmdExit"_s);
        return;
    }

    // The automatic click of the add mode: a new record with the parent link.
    m_buttons->ownAdd();
    // Clearing has to come before the parent link, or it would wipe the key just filled in. The
    // name with the leading dot is a method of this form and comes back through callWalker.
    ПеребратьПоляСПРпрограммой(*this, u"Value_Clear"_s);
    ПеребратьПоляСПРпрограммой(*this, u".ЗаписьРодитель_Init"_s);
    // While the record is being edited Esc should cancel the edit; otherwise it should leave the
    // form.
    m_buttons->setCancelButton(m_buttons->editMode() ? u"cmdEdit"_s : u"cmdExit"_s);
}

void FormWizStd::cmdEditClick()
{
    // If the form is still in edit mode after this call, editing has just begun and the form stays
    // open. If not, the edit was cancelled and the form is left as well.
    m_buttons->ownEdit();
    if (m_buttons->editMode()) {
        m_buttons->setCancelButton(u"cmdEdit"_s);
        return;
    }
    m_buttons->setCancelButton(u"cmdExit"_s);
    m_buttons->click(u"cmdExit"_s);
}

namespace {

// Writes the values of a line form into the line of key (0: a new line) in
// one transaction. The edited line must still be as it was read when its
// form opened (original), else it is a conflict.
bool writeLine(
    engine::Cursor &line, qint64 key, const core::PlainRef &values, const core::PlainRef &original)
{
    FW_FRAME("formwizstd.writeLine");
    // Table buffering holds the new or changed line back until save. The guard runs on each way
    // out: it first drops what was not saved and only then restores the former mode.
    const engine::Buffering before = line.buffering();
    line.setBuffering(engine::Buffering::Table);
    const auto restore = qScopeGuard([&line, before] {
        if (line.hasChanges())
            line.revert();
        line.setBuffering(before);
    });
    bool placed = key == 0 ? line.appendBlank() != 0 : line.goKey(key);
    if (placed && key != 0 && original) {
        // Field by field against the values read when the form was opened. If one was 5 then and
        // is 6 now, someone else has changed the line and it must not be overwritten.
        for (int i = 0; i < line.fieldCount(); ++i) {
            if (!(line.value(i) == original->get(line.table().field(i).name)))
                placed = false;
        }
    }
    // For an existing line this also covers one that goKey no longer finds, which is told as the
    // same conflict.
    if (!placed) {
        services::D_D({-1, -1, 3,
            key == 0 ? u"Строка не добавлена: "_s + line.errorText()
                     : u"Строка изменена или удалена другим пользователем, пока Вы её правили."_s
                       u"\rВаши изменения не записаны: закройте окно и откройте строку снова."_s});
        return false;
    }
    for (const QString &name : values->names()) {
        // A name with an index of 0 or less is passed over, so the object may carry names that are
        // not written to the line.
        const int i = line.fieldIndex(name);
        if (i <= 0)
            continue;
        if (!line.setValue(i, values->get(name))) {
            core::fail(u"Строка не записана: "_s + line.errorText());
            return false;
        }
    }
    const engine::SaveResult r = line.save();
    if (r.ok)
        return true;
    // The line can still change between the comparison above and the save, so a conflict is
    // possible here too and gets the same message. Other refusals are told with their own text.
    if (!r.conflicts.empty())
        services::D_D({-1, -1, 3,
            u"Строка изменена или удалена другим пользователем, пока Вы её правили."_s
            u"\rВаши изменения не записаны: закройте окно и откройте строку снова."_s});
    else
        core::fail(controls::saveRefusalText(r.error, false));
    return false;
}

} // namespace

void FormWizStd::ВыборСтрокиСделан(int mode, LinesGrid &grid)
{
    FW_FRAME("formwizstd.ВыборСтрокиСделан");
    const auto &vars = core::vars();
    // Viewing is open to everyone; editing, adding and deleting need the operator right that
    // ТипОпера tests.
    if (mode >= 1 && mode <= 3 && !ТипОпера({vars.get(u"CASHIER_ТИПОПЕРА"_s), u"W"_s}).toBool()) {
        core::showNotice(u"Операция запрещена"_s);
        services::BEEPER();
        return;
    }
    const QString lines = grid.recordSource();
    engine::Cursor *line = m_session.cursor(lines);
    if (!line) {
        core::fail(u"Не открыта таблица строк "_s + lines);
        return;
    }
    {
        engine::AreaGuard guard(m_session);
        const bool current = !line->eof() && !line->bof();
        // Serves twice: as the values the line form starts with, and as the original that
        // writeLine compares before it overwrites. Adding, or having no current line, fills it
        // with empty values of each field's type.
        core::PlainRef record = core::FwObject::create();
        for (int i = 0; i < line->fieldCount(); ++i) {
            const engine::Field &f = line->table().field(i);
            record->set(f.name, mode != 2 && current ? line->value(i) : f.emptyValue());
        }

        if (mode == 3) {
            const QString text = current
                ? engine::evaluateOn(*line, grid.columnBinding(u"Наименование"_s)).toString()
                : QString();
            const bool yes =
                services::D_D({-1, -1, 1, false, text + u"\r\rУдалить запись ?"_s}).toBool();
            if (yes && current && !line->markDeleted())
                core::fail(u"Строка не удалена: "_s + line->errorText());
        } else if (mode >= 0 && mode <= 2) {
            static const char16_t *words[] = {u"Смотреть", u"Редактировать", u"Добавить"};
            // The mode indexes the words above, and the word travels in one command with the
            // values, so the line form knows both what to show and what it may do.
            const core::Value command =
                Get_УН_Команда({core::Value(record), QString::fromUtf16(words[mode])});
            const QString form = catalogueText(lines, u"Form"_s);
            const QString header = Load_Alias;
            const QString headerKey =
                catalogueText(FromСтруктураБД({header, QString(), lines}), u"UnField"_s);
            engine::Cursor *head = m_session.cursor(header);
            // Header and key become the second and third argument of create in the line form,
            // which fills the link field from them. If the header table is not open, the key stays
            // null and no link is set.
            const core::Value key = head ? head->value(headerKey) : core::Value();
            // Noted before the form opens, so the write goes to this line even if the cursor has
            // moved by then.
            const qint64 lineKey = current ? line->key() : 0;
            // The line is written while its form is still open, all its
            // fields in one transaction: a refusal keeps the form with its
            // values, and no half-written line is ever left.
            bool written = false;
            // Without a current line an edit has nowhere to go: nothing is written.
            const bool writes = mode == 2 || (mode == 1 && current);
            // It captures local variables by reference; that holds because the form is deleted
            // before openRecordForm returns. In view mode it agrees without writing, so the form
            // can close.
            const ObjectWriter writer = [&](const core::PlainRef &values) {
                if (!writes)
                    return true;
                written = writeLine(*line, mode == 2 ? 0 : lineKey, values, record);
                return written;
            };
            core::Value result;
            {
                // The scope covers just this opening, so the writer is out of the slot before the
                // code below runs.
                const ObjectWriterScope scope(writer);
                result = openRecordForm(form, {command, header, key});
            }
            // For a form that returns an object without having called the writer. When the writer
            // has stored the line, written is true and the line is not added twice.
            if (const core::PlainRef values = result.toPlain(); values && writes && !written)
                writeLine(*line, mode == 2 ? 0 : lineKey, values, record);
        }
    }
    // Also after a cancelled or refused command, so the grid shows the table as it is now and the
    // keys work in it again.
    grid.refreshRows();
    grid.takeFocus();
}

// In the order in which the inputs were added. The form keeps ownership, so the pointers must not
// be deleted or kept beyond it.
std::vector<FieldControl *> FormWizStd::fieldControls()
{
    std::vector<FieldControl *> out;
    out.reserve(m_fields.size());
    for (auto &f : m_fields)
        out.push_back(f.get());
    return out;
}

FieldAdapter *FormWizStd::field(const QString &member) const
{
    for (const auto &f : m_fields) {
        if (same(f->name(), member))
            return f.get();
    }
    return nullptr;
}

// Labels are stored under the lower-case member name, hence the conversion; an unknown member
// gives null.
controls::RecordLabel *FormWizStd::labelOf(const QString &member) const
{
    const auto it = m_labels.find(member.toLower());
    return it == m_labels.end() ? nullptr : it->second;
}

QStringList FormWizStd::recordButtons() const { return controls::RecordButtonSet::buttonNames(); }

void FormWizStd::setRecordButtonVisible(const QString &name, bool visible)
{
    if (QPushButton *b = m_buttons->button(name))
        b->setVisible(visible);
}

// A button counts as usable before the form is on screen too, because only its own hidden flag is
// tested.
bool FormWizStd::isRecordButtonUsable(const QString &name) const
{
    const QPushButton *b = m_buttons->button(name);
    return b && !b->isHidden() && b->isEnabled();
}

void FormWizStd::clickRecordButton(const QString &name) { m_buttons->click(name); }

void FormWizStd::bringForward()
{
    show();
    raise();
    activateWindow();
}

// Shows values that are not bound to a field, where bindAudit ties the boxes to the table. Both
// make the boxes visible and so turn on the stamping in cmdAddClick.
void FormWizStd::showAuditValues(const core::Value &oper, const core::Value &time)
{
    m_auditOperator->setValue(oper);
    m_auditTime->setValue(time);
    m_auditOperator->show();
    m_auditTime->show();
}

void FormWizStd::bindAudit(const QString &alias)
{
    m_auditOperator->bindTo(controls::fieldSource(m_session, alias, u"ТК_ОПЕР"_s));
    m_auditTime->bindTo(controls::fieldSource(m_session, alias, u"ТК_ДАТА"_s));
    m_auditOperator->show();
    m_auditTime->show();
    m_auditOperator->update();
    m_auditTime->update();
}

// The one method known here is ЗаписьРодитель_Init; another name is reported, and the answer is
// true in both cases.
core::Value FormWizStd::callWalker(const QString &method, FieldControl &control)
{
    if (same(method, u"ЗаписьРодитель_Init"_s)) {
        ЗаписьРодитель_Init(control);
        return true;
    }
    core::fail(u"Неверный параметр ."_s + method);
    return true;
}

// The common path of addMemo, addField and addDate. The input must have its object name already,
// because the label's name and the key in m_labels are made from it.
FieldAdapter *FormWizStd::addInput(QWidget *input, controls::SmartControl *smart,
    const QString &cls, const QString &fieldName, const QString &label, bool optional)
{
    auto *caption = new controls::RecordLabel(label, this);
    caption->setObjectName(u"Label_"_s + input->objectName());
    caption->setBuddy(input);
    m_grid->addWidget(caption, m_row, 0, Qt::AlignTop);
    m_grid->addWidget(input, m_row, 1);
    ++m_row;
    m_labels[input->objectName().toLower()] = caption;
    if (optional)
        smart->setComment(u"*"_s);
    auto adapter = std::make_unique<FieldAdapter>(this, input, smart, cls);
    // Without a field name, or when the working table is not open, the input stays unbound and
    // keeps its value only in the widget.
    const QString alias = Get_Алиас(*this);
    if (!fieldName.isEmpty() && !alias.isEmpty() && m_session.area(alias))
        adapter->bind(m_session, alias, fieldName);
    m_fields.push_back(std::move(adapter));
    // The adapters are held by unique_ptr, so this pointer stays valid when more inputs are added.
    return m_fields.back().get();
}

controls::RecordMemo *FormWizStd::addMemo(
    const QString &member, const QString &fieldName, const QString &label, bool optional)
{
    auto *memo = new controls::RecordMemo(this);
    memo->setObjectName(member);
    // Three text lines and a margin: a line spacing of 16 pixels gives a height of 60.
    memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 3 + 12);
    addInput(memo, memo, {}, fieldName, label, optional);
    return memo;
}

controls::RecordField *FormWizStd::addField(const QString &member, const QString &fieldName,
    const QString &label, controls::RecordField::Kind kind, bool optional)
{
    auto *box = new controls::RecordField(kind, this);
    box->setObjectName(member);
    addInput(box, box, {}, fieldName, label, optional);
    return box;
}

controls::stextboxd *FormWizStd::addDate(
    const QString &member, const QString &fieldName, const QString &label, bool optional)
{
    auto *box = new controls::stextboxd(this);
    box->setObjectName(member);
    // The sample has one digit more than a full date, which leaves some room beside the text.
    box->setMaximumWidth(box->fontMetrics().horizontalAdvance(u"00.00.00000"_s) + 16);
    addInput(box, box, {}, fieldName, label, optional);
    return box;
}

// Opening by name

void registerRecordForm(const QString &name, RecordFormMaker maker)
{
    // The maker runs anew for each opening, so a form object is never used twice.
    services::registerForm(name, [maker](const core::Args &args) -> std::optional<core::Value> {
        // The pointer turns null if the form is destroyed by someone else while it runs; the guard
        // then deletes nothing. Otherwise it deletes the form on each return path.
        QPointer<FormWizStd> form(maker());
        const auto release = qScopeGuard([&form] { delete form.data(); });
        if (!form)
            return core::Value();
        form->load();
        if (!form->create(args))
            return core::Value();
        return form->run();
    });
}

core::Value openRecordForm(const QString &name, const core::Args &args)
{
    // The form's name goes first, ahead of the arguments meant for create.
    core::Args all {name};
    for (const core::Value &a : args)
        all.append(a);
    const core::Value r = services::RUNFORMto(all);
    // A result that is not an object becomes an empty value, so callers such as ВыборСтрокиСделан
    // need to test for an object only.
    return r.isObject() ? r : core::Value();
}

} // namespace shop
