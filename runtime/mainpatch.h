#pragma once

#include "core/array.h"
#include "core/value.h"
#include "runtime/dispatcher.h"

#include <QSet>
#include <QString>

#include <functional>

namespace runtime {

// The update runner MainPATCH: offers every pending update module of the
// PATCH folder each environment key as its stage, and applies its answers
// (done, remove the update's files after a copy into "HISTORY", restart).
// A module is taken only from a folder named PATCH, and only when the folder
// and the file belong to the user running the program or to root, are not
// writable by group or others, and the file is a regular file, not a link;
// anything else is skipped with a line in the error log and a notice.
class MainPatch : public UpdateRunner
{
    Q_OBJECT
public:
    // Init(): an empty list, nothing read.
    explicit MainPatch(QObject *parent = nullptr);
    ~MainPatch() override;
    // Init(path): reads the folder; null when no module is listed.
    static MainPatch *create(const QString &path, QObject *parent = nullptr);

    QString DirName() const { return m_dirName; }
    // dirname_assign: keeps the folder and reads it anew ("C", "R").
    void setDirName(const QString &folder);
    int Количество() const { return m_count; }
    bool НадоПерезапустить() const override { return m_restart; }
    // Rows of (file, done, time key); the empty array when none.
    core::ArrayRef МассивОбновлений() const { return m_list; }

    // Runs every pending module once with the stage.
    void Обновить(const QString &stage) override;
    // Steps by mode: 0 "CR" (clear and read), 1 "W" (run the pending
    // modules), any other none.
    void _adir_(const core::Value &mode = 0, const QString &stage = {});
    // Runs one module and gives its answer.
    core::Value _adir_собственно_выполнить_(const QString &path, const QString &stage);
    // Copies the update's files into "HISTORY" (when it exists, or is
    // created with a non-empty second argument) and removes them; false
    // when the removal failed.
    bool _adir_собственно_удалить_(const QString &path, const core::Value &create = 0);

    // The answer of the module that ran last.
    core::Value RetVal;

    // The module kinds by extension, in order of priority.
    static const QStringList kExtensions;

    // How an answer's text is shown (the signal 3 and an information box
    // "Информация"); returns the previous one.
    using Messenger = std::function<void(const QString &text)>;
    static Messenger setMessenger(Messenger messenger);

private:
    void clear();
    void read();
    void runPending(const QString &stage);
    // The answer applied to row r; true when the row is done.
    bool apply(int r, const core::Value &answer);
    void refuse(const QString &what, const QString &why);

    QString m_dirName = QStringLiteral("PATCH");
    int m_count = 0;
    bool m_restart = false;
    core::ArrayRef m_list;
    QSet<int> m_running; // rows whose module is running now
    bool m_unrunnable = false; // the last module could not be run at all
};

// The dispatcher's factory: the runner of the folder, hung on the main
// window, or null when the folder holds no update module.
UpdateRunner *makeMainPatch(const QString &patchFolder);

} // namespace runtime
