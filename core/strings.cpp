#include "core/strings.h"

using namespace Qt::StringLiterals;

namespace core {

int aALINESs(const ArrayRef &, const QString &, bool, const QStringList &) { return 0; }
int aALINESs(const Args &) { return 0; }
QString SRAZDS(const Args &) { return {}; }
QString SRAZDS(const QString &accumulator, const QString &) { return accumulator; }
QString SRAZDS(const QString &accumulator, const QString &, const QString &part) { return accumulator + part; }
QString SRAZDS(const QString &accumulator, const QString &, const QStringList &) { return accumulator; }
QString CVCT(const Args &) { return {}; }
QString CVC(const Args &) { return {}; }
Value vSUBSTR(const QString &, const Value &, int) { return 0; }
int aAFROMSTR(const ArrayRef &, const QString &, const QString &, const QString &) { return 0; }
int aAFROMSTR(const Args &) { return 0; }
int AFROMSTR(const Value &, const QString &, const QString &, const QString &) { return 0; }
int AFROMSTR(const Args &) { return 0; }
QString aATOSTR(const ArrayRef &, int) { return {}; }
QString ATOSTR(const Value &, int) { return {}; }
bool IsSTRdig(const QString &) { return false; }
bool IsSTRdig(const QString &, const QString &) { return false; }
bool IsDIGITstr(const QString &) { return false; }
bool IsDIGITstr(const QString &, const QString &) { return false; }
bool IsSTRalpha(const QString &, const QString &) { return false; }
bool IsALPHAstr(const QString &) { return false; }
bool IsALPHAstr(const QString &, const QString &) { return false; }
bool EMPTY_N(const Value &) { return false; }
QString SUBLSTR(const QString &text, int, int) { return text; }
QString UnReplicateSpace(const QString &text, const QStringList &) { return text; }
ArrayRef resolveArray(const Value &) { return nullptr; }

} // namespace core
