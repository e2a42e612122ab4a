#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace runtime {

// The application's answer procedure: gets exactly the arguments the
// dispatcher got and gives null for no answer.
using AnswerProcedure = std::function<core::Value(const core::Args &args)>;
void setAnswerProcedure(AnswerProcedure procedure);

// The environment-key dispatcher: (key [, pardop [, par3]]). The answer
// procedure is asked first; on null the framework default for the key runs.
// Every key is then handed to the update runner when one exists.
core::Value ОкружениеПрограммы(const core::Args &args = {});

// The key text of a call: a text unchanged, a number as its nearest whole
// number, anything else the empty key.
QString environmentKey(const core::Args &args);

// Caption parts of the main window; nullopt while none exist.
std::optional<QStringList> CaptionDimension();
// The caption built from parts: two blanks between non-blank texts,
// trailing blanks removed.
QString composeCaption(const QStringList &parts);

// The update runner (MainPATCH). The dispatcher creates it at the first
// "SET DEFAULT TO" through the installed factory (runtime::makeMainPatch
// unless another is set), which gives null when the patch folder holds no
// update modules.
class UpdateRunner : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void Обновить(const QString &key) = 0;
    virtual bool НадоПерезапустить() const = 0;
};
using UpdateRunnerFactory = std::function<UpdateRunner *(const QString &patchFolder)>;
void setUpdateRunnerFactory(UpdateRunnerFactory factory);
UpdateRunner *MainPATCH();

// The folder the program started in, and the run time's configuration file
// ("CONFIG.ZTN" there; empty when there is none).
void setStartFolder(const QString &folder);
QString startFolder();
QString configFile();

// Texts of the keys 1 and 2.
QString environmentText();
QString diskLines();
// The root folder check of "SET DEFAULT TO".
bool rootFolderCheck(const core::Value &marker);
// The first temporary folder that allows creating, writing and deleting a
// file (without trailing separator); empty when there is none.
QString writableTempFolder();

} // namespace runtime
