#include "core/literal.h"

using namespace Qt::StringLiterals;

namespace core {

Value VALTOTIP(const Value &value) { return value; }
Value VALTOTIP(const Value &value, const Value &) { return value; }
Value VALTOTIP(const Value &value, const Value &, const Value &) { return value; }
Value VALTOTIP(const Args &args) { return args.value(0); }
QString VALTOTIPs(const QString &text) { return u'\'' + text + u'\''; }
Value EMPTYVAL(const Value &) { return QString(); }
QString toLiteral(const Value &value) { return value.toString(); }
QString dateByMask(const QDate &, const QString &mask, const QString &) { return mask; }
QChar yearChar(int) { return u'0'; }
std::optional<double> evalArithmetic(const QString &) { return std::nullopt; }

} // namespace core
