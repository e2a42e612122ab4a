#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QObject;

namespace engine {
class Session;
}

namespace shop {

// One field control of a record form as the record-form protocol sees it:
// a direct member that holds a value (not a grid, the record buttons or the
// audit controls).
class FieldControl
{
public:
    virtual ~FieldControl() = default;
    virtual QString name() const = 0;
    virtual QString className() const = 0; // the lookup class, e.g. "кодсотрудн"
    virtual core::Value value() const = 0;
    virtual void setValue(const core::Value &v) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool on) = 0;
    virtual bool isVisible() const = 0;
    virtual void setVisible(bool on) = 0;
    virtual void setReadOnly(bool on) = 0;
    virtual int top() const = 0;
    virtual QString comment() const = 0; // "*": optional
    virtual QString tag() const = 0;
    virtual void setTag(const QString &tag) = 0;
    virtual QString binding() const = 0; // "alias.field", empty when unbound
    virtual void unbind() = 0;
    // A disabled control keeps its value readable: disabled text colour :=
    // the normal one.
    virtual void keepTextReadable() { }
};

// What the protocol needs of a record form (the record-form base supplies
// it over its widgets).
class RecordForm
{
public:
    virtual ~RecordForm() = default;

    virtual QObject *formObject() = 0; // what the object store keeps
    virtual QString formName() const = 0;
    virtual QString caption() const = 0;
    virtual void setCaption(const QString &caption) = 0;
    virtual QString tag() const = 0;
    virtual engine::Session &session() = 0;
    // Aliases of the form's data environment that are not read-only, in order.
    virtual QStringList writableAliases() const = 0;

    virtual QString loadAlias() const = 0; // Load_Alias
    virtual std::optional<core::Value> initCommand() const = 0; // Init_Команда
    virtual QString initLevel() const = 0; // Init_Level
    QString captionOld; // Caption_old
    QString focusMember; // УстановитьФокус

    virtual std::vector<FieldControl *> fieldControls() = 0;

    // The record button set BUTTONSET1.
    virtual QStringList recordButtons() const = 0;
    virtual void setRecordButtonVisible(const QString &name, bool visible) = 0;
    virtual bool isRecordButtonUsable(const QString &name) const = 0; // visible and enabled
    virtual void clickRecordButton(const QString &name) = 0;
    virtual void bringForward() = 0;

    // The audit controls ТК_ОПЕР and ТК_ДАТА.
    virtual bool hasAuditControls() const = 0;
    virtual void showAuditValues(const core::Value &oper, const core::Value &time) = 0;
    virtual void bindAudit(const QString &alias) = 0;

    // The optional hook Show_This: nullopt when the form has none.
    virtual std::optional<bool> showThis() { return std::nullopt; }
    // A method of the form used as a walker (".ЗаписьРодитель_Init").
    virtual core::Value callWalker(const QString &method, FieldControl &control) = 0;
    // Keys for the keyboard type-ahead.
    virtual void queueKeys(const QString &) { }
};

// The decoded record command.
struct RecordCommand {
    core::Value key; // УН: the key, or the record copy of an object command
    QString word; // Команда
    QString alias; // Алиас, added by Init_Спр
    QString database; // База, added by Init_Спр
    bool isObject() const { return word.startsWith(u"O.", Qt::CaseInsensitive); }
};

// The member of an object command that carries its word.
inline constexpr char16_t kCommandMember[] = u"Команда_dkjhskjahdsvs";

// Get_УН_Команда: (number) decodes a key-command number; (key, word) encodes
// one; (record) decodes an object command; (record, word) encodes one. A
// decoded command is an object with the members УН and Команда.
core::Value Get_УН_Команда(const core::Args &args);
RecordCommand decodeCommand(const core::Value &command);

// Get_Алиас: the form's tag, else its first writable table, else "".
QString Get_Алиас(const RecordForm &form);

// The set-up step of a record form: true lets it be created.
bool Init_Спр(RecordForm &form, const QString &letters = {});
// The mode step: true keeps the form, false has it closed.
bool Show_СПР(RecordForm &form);

// Walkers over the field controls; with an accumulator they get the current
// result. A logical false stops the walk.
using Walker =
    std::function<core::Value(RecordForm &form, FieldControl &control, const core::Value *acc)>;
// The walker by name (case-blind); a name with a leading point is a method
// of the form. Null when unknown.
Walker walkerNamed(const QString &name);

// ПеребратьПоляСПРпрограммой (form, walker [, accumulator]).
core::Value ПеребратьПоляСПРпрограммой(RecordForm &form, const QString &walker);
core::Value ПеребратьПоляСПРпрограммой(
    RecordForm &form, const QString &walker, const core::Value &acc);

} // namespace shop
