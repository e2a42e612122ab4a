#pragma once

#include "controls/recordkit.h"
#include "core/args.h"
#include "core/value.h"
#include "engine/session.h"
#include "shop/lookups.h"
#include "shop/recordform.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGridLayout;

namespace controls {
class SmartControl;
class stextboxd;
} // namespace controls

namespace shop {

// A field control of a form built on the base: one widget with its smart
// control, its lookup class and its binding.
class FieldAdapter : public FieldControl
{
public:
    FieldAdapter(QWidget *form, QWidget *widget, controls::SmartControl *smart, QString cls);

    QWidget *widget() const { return m_widget; }
    controls::SmartControl *smart() const { return m_smart; }
    // Binds the control to a field of a work area ("alias.field").
    void bind(engine::Session &session, const QString &alias, const QString &field);

    QString name() const override;
    QString className() const override { return m_class; }
    core::Value value() const override;
    void setValue(const core::Value &v) override;
    bool isEnabled() const override;
    void setEnabled(bool on) override;
    bool isVisible() const override;
    void setVisible(bool on) override;
    void setReadOnly(bool on) override;
    int top() const override;
    QString comment() const override;
    QString tag() const override;
    void setTag(const QString &tag) override;
    QString binding() const override { return m_binding; }
    void unbind() override;
    void keepTextReadable() override;

private:
    QWidget *m_form;
    QWidget *m_widget;
    controls::SmartControl *m_smart;
    QString m_class;
    QString m_binding;
};

// The lines grid of a document form as the line operations see it (the
// document forms supply it over their grid).
class LinesGrid
{
public:
    virtual ~LinesGrid() = default;
    // The alias of the line table (the grid's record source).
    virtual QString recordSource() const = 0;
    // The expression a column shows ("Наименование": the line's display text).
    virtual QString columnBinding(const QString &column) const = 0;
    virtual void refreshRows() = 0;
    virtual void takeFocus() = 0;
};

// What writes the values of an object-mode form before it closes (the
// document form writing a line): false keeps the form open with its values,
// the writer has told the user why.
using ObjectWriter = std::function<bool(const core::PlainRef &values)>;

// RAII: the next object-mode form created meanwhile takes the writer.
class ObjectWriterScope
{
public:
    explicit ObjectWriterScope(ObjectWriter writer);
    ~ObjectWriterScope();
    ObjectWriterScope(const ObjectWriterScope &) = delete;
    ObjectWriterScope &operator=(const ObjectWriterScope &) = delete;
    static ObjectWriter take();

private:
    ObjectWriter m_previous;
};

// formwizstd: the base of every record form. Its own data workspace holds
// the working table (writable, edited under table buffering) and the tables
// it reads; it takes the record command and the parent link at creation,
// applies the command's mode when shown, and saves through "Записать" with
// the completeness check and the audit stamp. A form whose set-up refuses is
// never shown.
class FormWizStd : public QDialog, public RecordForm
{
    Q_OBJECT
public:
    // One table of the form's data environment.
    struct Table {
        QString name;
        bool writable = false;
        QString order; // index tag, empty for key order
    };

    // objectName: the form object's name, under which the open form is
    // registered.
    explicit FormWizStd(const QString &objectName, QWidget *parent = nullptr);
    ~FormWizStd() override;

    // -- the opening steps --
    // The data environment: the container opened shared, the tables opened
    // (the first writable one is the working table unless the tag names
    // another). Derived forms call it before they build their inputs.
    bool openData(const std::vector<Table> &tables);
    // Loading handler: the workspace settings, the working alias and caption.
    void load();
    // Creation handler (record command [, parent table [, parent key]]);
    // false refuses the form.
    bool create(const core::Args &args);
    // Shows the form modally and hands back its result (null unless an
    // object command was saved).
    core::Value run();

    // -- state of the protocol --
    QString Init_Level; // access letters
    std::optional<core::Value> Init_Команда;
    core::Value Init_СпрРодитель;
    core::Value Init_СпрРодительУН;
    std::array<core::Value, 3> ЗаписьРодитель;
    std::optional<bool> DeleteThisFormPlease;
    core::Value ВозвращаемоеЗначение;
    QString Load_Alias;

    // -- members --
    controls::RecordButtonSet *BUTTONSET1() const { return m_buttons; }
    кодопера *ТК_ОПЕР() const { return m_auditOperator; }
    controls::RecordField *ТК_ДАТА() const { return m_auditTime; }
    FieldAdapter *field(const QString &member) const; // case-blind; nullptr when none

    // -- methods --
    void ЗаписьРодитель_Init(FieldControl &control);
    void ЗавершитьФорму();
    // One line of the document: 0 view, 1 edit, 2 add, 3 delete.
    void ВыборСтрокиСделан(int mode, LinesGrid &grid);
    // The handlers of "Записать" (cmdAdd) and "Отменить" (cmdEdit).
    void cmdAddClick();
    void cmdEditClick();

    // -- RecordForm --
    QObject *formObject() override { return this; }
    QString formName() const override { return objectName(); }
    QString caption() const override { return windowTitle(); }
    void setCaption(const QString &caption) override { setWindowTitle(caption); }
    QString tag() const override { return m_tag; }
    engine::Session &session() override { return m_session; }
    QStringList writableAliases() const override { return m_writable; }
    QString loadAlias() const override { return Load_Alias; }
    std::optional<core::Value> initCommand() const override { return Init_Команда; }
    QString initLevel() const override { return Init_Level; }
    std::vector<FieldControl *> fieldControls() override;
    QStringList recordButtons() const override;
    void setRecordButtonVisible(const QString &name, bool visible) override;
    bool isRecordButtonUsable(const QString &name) const override;
    void clickRecordButton(const QString &name) override;
    void bringForward() override;
    bool hasAuditControls() const override { return true; }
    void showAuditValues(const core::Value &oper, const core::Value &time) override;
    void bindAudit(const QString &alias) override;
    std::optional<bool> showThis() override { return Show_This(); }
    core::Value callWalker(const QString &method, FieldControl &control) override;

protected:
    void setTag(const QString &tag) { m_tag = tag; }
    // Hooks of the derived forms.
    virtual void Init_This() { }
    virtual std::optional<bool> Show_This() { return std::nullopt; }

    // Building the inputs, top to bottom, each with its label before it. An
    // optional input carries the comment "*". A field name binds the input
    // to that field of the working table.
    controls::RecordMemo *addMemo(
        const QString &member, const QString &field, const QString &label, bool optional = false);
    controls::RecordField *addField(const QString &member, const QString &field,
        const QString &label, controls::RecordField::Kind kind, bool optional = false);
    controls::stextboxd *addDate(
        const QString &member, const QString &field, const QString &label, bool optional = false);
    // Any smart input (a key list, ...) with its lookup class.
    FieldAdapter *addInput(QWidget *input, controls::SmartControl *smart, const QString &cls,
        const QString &field, const QString &label, bool optional = false);
    controls::RecordLabel *labelOf(const QString &member) const;

    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void reject() override;
    void done(int result) override;

private:
    void activated();
    void finish();
    QString actionWord() const;

    engine::Session m_session;
    ObjectWriter m_objectWriter;
    QString m_tag;
    QStringList m_writable;
    QGridLayout *m_grid = nullptr;
    int m_row = 0;
    std::vector<std::unique_ptr<FieldAdapter>> m_fields;
    std::map<QString, controls::RecordLabel *> m_labels;
    кодопера *m_auditOperator = nullptr;
    controls::RecordField *m_auditTime = nullptr;
    controls::RecordButtonSet *m_buttons = nullptr;
    bool m_finishing = false;
    bool m_shown = false;
};

// Record forms by their catalogue name ("Kateg_t"): a maker builds the form
// (its data environment and inputs); opening runs the loading, the creation
// with the arguments and, unless the creation refused, the modal form.
using RecordFormMaker = std::function<FormWizStd *()>;
void registerRecordForm(const QString &name, RecordFormMaker maker);
// Opens a record form by name with its arguments; the form's result (null
// when it hands back none or was refused).
core::Value openRecordForm(const QString &name, const core::Args &args);

} // namespace shop
