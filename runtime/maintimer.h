#pragma once

#include <QDateTime>
#include <QTimer>

#include <functional>
#include <optional>

namespace runtime {

// The watch timer, hung on the main window right after the splash. The main
// program creates it unarmed (no interval, no control file, no idle
// procedure) and this application never arms it. A program that arms it sets
// the interval with a control file or an idle procedure and starts it. On
// each tick: a change or the loss of the control file ends the program by the
// administrator's command, and the idle procedure is called with the seconds
// since the user last pressed a different key.
class MainTimer : public QTimer
{
    Q_OBJECT
public:
    explicit MainTimer(QObject *parent = nullptr);
    ~MainTimer() override;

    QString ControlFile() const { return m_controlFile; }
    // Keeps the full path when the name given is not one already.
    void setControlFile(const QString &name);
    QString ControlFile_FULLPATH() const { return m_controlFileFullPath; }
    // Ticks on which the control file was found only under its full path.
    int ControlFileLost() const { return m_controlFileLost; }
    // The control file's change time when the timer first saw it.
    QDateTime ControlFileSign() const { return m_controlFileSign; }
    // The idle procedure: a function of the expression language by name, or,
    // with a point, an object's method ("object.method"), the object found
    // as a public variable or in the global object store.
    QString ControlProgram() const { return m_controlProgram; }
    void setControlProgram(const QString &program);
    bool ControlProgLock() const { return m_controlProgLock; }
    int LastKeyPress() const { return m_lastKeyPress; }
    std::optional<double> LastSeconds() const { return m_lastSeconds; }

    // One tick; true when it has ended the event loop.
    bool Timer();

    // How the exit message is shown (the message service installs a notice
    // that stays for 10 seconds or until a key or a click); returns the
    // previous one.
    using ExitNotice = std::function<void(const QString &text)>;
    static ExitNotice setExitNotice(ExitNotice notice);

    static const QString kExitRestart;
    static const QString kExitIndefinitely;

private:
    QString checkControlFile();
    void noteKey();
    void runIdleProcedure();

    QString m_controlFile;
    QString m_controlFileFullPath;
    int m_controlFileLost = 0;
    QDateTime m_controlFileSign;
    QString m_controlProgram;
    bool m_controlProgLock = false;
    int m_lastKeyPress = 0;
    std::optional<double> m_lastSeconds;
};

} // namespace runtime
