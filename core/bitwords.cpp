/*
 * Sets, clears, keeps and tests single bits of 32-bit words. Argument lists are checked by bitOf,
 * then either gathered into one mask for applyBits or walked pair by pair in forPairs. Work is
 * done on quint32, where shifts reach bit 31, and results go back as signed words.
 */
#include "core/bitwords.h"

#include "core/error.h"

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace core {

namespace {

enum class Op { Set, Clear, Keep };

// Rounds, then keeps the low 32 bits. The step over qint64 makes negative words work: -1 becomes
// 0xFFFFFFFF.
quint32 wordOf(double v) { return quint32(qint64(std::llround(v))); }

// A bit number of an argument list: -1 for none (skipped), else 0 to 31.
int bitOf(const Value &v)
{
    if (!v.isNumeric()) {
        fail(u"Неверный вызов"_s);
        return -1;
    }
    const double n = v.toDouble();
    if (n < 0)
        return -1;
    if (n > 31 || std::trunc(n) != n) {
        fail(u"Неверный номер бита "_s + QString::number(n));
        return -1;
    }
    return int(n);
}

// With word 6 and bits 1 and 3 the mask is 10: Set gives 14, Clear 4 and Keep 2. Numbers outside 0
// to 31 add nothing, so Keep without a usable bit gives 0.
quint32 applyBits(quint32 word, Op op, const std::vector<int> &bits)
{
    quint32 mask = 0;
    for (int b : bits) {
        if (b >= 0 && b <= 31)
            mask |= 1u << b;
    }
    switch (op) {
    case Op::Set:
        return word | mask;
    case Op::Clear:
        return word & ~mask;
    case Op::Keep:
        return word & mask;
    }
    return word;
}

Value byArgs(const Args &args, Op op)
{
    if (args.isEmpty() || !args[0].isNumeric()) {
        fail(u"Неверный вызов"_s);
        return 0;
    }
    std::vector<int> bits;
    for (int i = 1; i < args.size() && i <= 10; ++i)
        bits.push_back(bitOf(args[i]));
    // The signed step makes a word with bit 31 set come out negative.
    return double(qint32(applyBits(wordOf(args[0].toDouble()), op, bits)));
}

qint32 byList(qint64 word, Op op, std::initializer_list<int> bits)
{
    return qint32(applyBits(quint32(word), op, std::vector<int>(bits)));
}

// The pairs of (bit, value) that count: a bit of 0 or more, a value not null.
template <typename F> bool forPairs(const Args &args, F f)
{
    for (int i = 1; i + 1 < args.size() && i < 21; i += 2) {
        // The bit number is checked before the value, so a wrong one is reported even when its
        // value is null.
        const int bit = bitOf(args[i]);
        const Value &v = args[i + 1];
        if (bit < 0 || v.isNull())
            continue;
        if (!f(bit, !v.isEmpty()))
            return false;
    }
    return true;
}

} // namespace

Value BitSETs(const Args &args) { return byArgs(args, Op::Set); }
Value BitCLEARs(const Args &args) { return byArgs(args, Op::Clear); }
Value BitANDs(const Args &args) { return byArgs(args, Op::Keep); }

qint32 BitSETs(qint64 word, std::initializer_list<int> bits) { return byList(word, Op::Set, bits); }

qint32 BitCLEARs(qint64 word, std::initializer_list<int> bits)
{
    return byList(word, Op::Clear, bits);
}

qint32 BitANDs(qint64 word, std::initializer_list<int> bits)
{
    return byList(word, Op::Keep, bits);
}

Value BitSETsv(const Args &args)
{
    if (args.isEmpty() || !args[0].isNumeric()) {
        fail(u"Неверный вызов"_s);
        return 0;
    }
    quint32 word = wordOf(args[0].toDouble());
    // Pairs apply in order, a later one overriding an earlier one for the same bit. Word 5 with
    // bit 1 on and bit 0 off ends as 6.
    forPairs(args, [&word](int bit, bool on) {
        word = on ? (word | (1u << bit)) : (word & ~(1u << bit));
        return true;
    });
    return double(qint32(word));
}

Value BitTESTsv(const Args &args)
{
    if (args.isEmpty() || !args[0].isNumeric()) {
        fail(u"Неверный вызов"_s);
        return false;
    }
    const quint32 word = wordOf(args[0].toDouble());
    // With no usable pair there is nothing to contradict, and the answer is true.
    return forPairs(
        args, [word](int bit, bool on) { return ((word >> bit) & 1u) == (on ? 1u : 0u); });
}

} // namespace core
