#pragma once

#include <QString>

namespace core {

// The coverage log: while it is on, every stack level of the framework
// (FW_FRAME) appends one comma-separated line when it is left: the seconds
// spent in it, the class, the procedure, the line where it was entered and
// the source file, as the error log names them.
bool startCoverage(const QString &logPath); // the file is written anew
void stopCoverage();
bool coverageOn();

// One line of the log read back.
struct CoverageLine {
    double duration = 0;
    QString className;
    QString procedure;
    int line = 0;
    QString file;
};
// False for a line that is not one of the log's.
bool parseCoverageLine(const QString &text, CoverageLine *out);

} // namespace core
