#pragma once

#include <QTimer>

namespace runtime {

// The watch timer, hung on the main window right after the splash. It is
// created unarmed: no interval, no control file, no idle procedure.
class MainTimer : public QTimer
{
    Q_OBJECT
public:
    explicit MainTimer(QObject *parent = nullptr);

    QString ControlFile() const { return m_controlFile; }
    // Keeps the full path when the name given is not one already.
    void setControlFile(const QString &name);
    QString ControlFile_FULLPATH() const { return m_controlFileFullPath; }
    QString ControlProgram() const { return m_controlProgram; }
    void setControlProgram(const QString &program) { m_controlProgram = program; }
    bool ControlProgLock() const { return m_controlProgLock; }

private:
    QString m_controlFile;
    QString m_controlFileFullPath;
    QString m_controlProgram;
    bool m_controlProgLock = false;
};

} // namespace runtime
