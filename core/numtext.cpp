#include "core/numtext.h"

using namespace Qt::StringLiterals;

namespace core {

QString ALLTSTR(const Value &value) { return QString::number(value.toDouble()); }
QString ALLTSTR(const Value &value, int) { return ALLTSTR(value); }
QString ALLTSTR(const Value &value, int, int) { return ALLTSTR(value); }
QString ALLTSTR(const Args &args) { return ALLTSTR(args.value(0)); }
QString ALLTSTRx(const Value &value) { return ALLTSTR(value); }
QString ALLTSTRx(const Value &value, int) { return ALLTSTR(value); }
QString ALLTSTRx(const Value &value, int, int) { return ALLTSTR(value); }
QString ALLTSTRx(const Args &args) { return ALLTSTR(args); }
QString ALLTSTRsuff(const Value &number, int, bool) { return ALLTSTR(number); }
QString ALLTSTRsuff(const Args &args) { return ALLTSTR(args); }
QString ALLTSTRseconds(double, double) { return {}; }
QString durationByTemplate(double, const QString &) { return {}; }
QString STRN(const Args &args) { return ALLTSTR(args); }
QString STRN(double number) { return QString::number(number); }
QString STRN(double number, const Value &, const Value &, const Value &) { return STRN(number); }
QString iPADL(const Value &value, int width, QChar pad) { return value.toString().rightJustified(width, pad); }
Value NomerToALPHA(const Args &) { return QString(); }
QString NomerToALPHA(double, int, const QString &) { return {}; }
double NomerToALPHA(const QString &, const QString &) { return 0; }
double roundDecimal(double value, int) { return value; }
QString fixedText(double value, int decimals) { return QString::number(value, 'f', decimals); }

} // namespace core
