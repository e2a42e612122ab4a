/*
 * Gives an SQLite connection the engine's own operators, so that SQL text is evaluated by the same
 * C++ code as expressions. A scalar callback typically reads its arguments as typed Values, hands
 * them to the shared operators or to a registry function inside guarded, and returns the result to
 * SQLite. Text equality skips the Values when both sides are stored as text. The two aggregates
 * share one step function, keep their running state in memory owned by SQLite, and catch
 * exceptions themselves. Registration ties these callbacks to their SQL names.
 */
#include "engine/expr/ops.h"
#include "engine/expr/sqlvalue.h"

#include "engine/callout.h"
#include "engine/collation.h"

#include "core/decimal.h"
#include "core/error.h"

#include <sqlite3.h>

#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace engine::expr {

namespace {

// Runs one SQL function body inside SQLite's frame: nothing unwinds
// through it and no box is shown from it. An error raised in the body is
// recorded and fails the statement; the engine raises it after the step.
template <typename F> void guarded(sqlite3_context *ctx, F body)
{
    // The outer handler covers the error path too: if recording or publishing throws, the
    // statement still fails with an out-of-memory error instead of an exception crossing SQLite's
    // C frames.
    try {
        sql::CalloutGuard guard;
        try {
            ErrorSink sink;
            Value r = body();
            // The body may report an error and still return normally, so the sink is checked
            // before the result is used; a recorded error means r never reaches SQL.
            if (sink.failed())
                guard.record(sink.message());
            if (!guard.failed()) {
                resultValue(ctx, r);
                return;
            }
        } catch (const core::AbortError &) {
            // An abort is recorded apart from ordinary errors, so this handler must stay ahead of
            // the catch-all.
            guard.recordAbort();
        } catch (...) {
            guard.record(core::exceptionMessage(std::current_exception()));
        }
        guard.publish();
        const QString &m = guard.message();
        // The length is in bytes, two per UTF-16 unit. SQLite copies the text during the call, so
        // the message need not outlive the guard.
        sqlite3_result_error16(ctx, m.utf16(), int(m.size() * 2));
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
    }
}

// The arguments of a bridge call: the function, its type letters, then
// exactly as many arguments as it takes; false with the statement failed.
bool bridgeArgs(sqlite3_context *c, int argc, sqlite3_value **v)
{
    // There is one type letter per argument after the first two, so a call with 5 SQL arguments
    // needs a signature of 3 bytes. The argc test comes first because v[1] does not exist in a
    // shorter call.
    if (argc >= 2 && sqlite3_value_type(v[1]) == SQLITE_TEXT
        && sqlite3_value_bytes(v[1]) == argc - 2)
        return true;
    sqlite3_result_error(c, "wrong number of arguments to a function of the language", -1);
    return false;
}

// The number of arguments fits the function.
bool takes(const Function &f, int count)
{
    // A negative maxArgs means there is no upper limit.
    if (count >= f.minArgs && (f.maxArgs < 0 || count <= f.maxArgs))
        return true;
    evalFail(u"неверное число параметров функции "_s + f.name);
    return false;
}

// The caller names the type to read the value as, since SQLite's storage class alone does not
// tell, for example, a date from other stored values.
Value arg(sqlite3_value **argv, int i, Type t) { return fromSqlValue(argv[i], t); }

const TextMode russianMode {true, false};
const TextMode machineMode {false, false};

// Text equality straight on the UTF-8 bytes: the scan functions of
// conditions, kept free of allocations.
template <int Kind> // 0 prefix Russian, 1 prefix machine, 2 exact Russian, 3 exact machine
void textEquals(sqlite3_context *c, int, sqlite3_value **v)
{
    // NULL on either side gives NULL, not false, as with SQL's own comparison.
    if (sqlite3_value_type(v[0]) == SQLITE_NULL || sqlite3_value_type(v[1]) == SQLITE_NULL) {
        sqlite3_result_null(c);
        return;
    }
    if (sqlite3_value_type(v[0]) != SQLITE_TEXT || sqlite3_value_type(v[1]) != SQLITE_TEXT) {
        // a number stored in a text column: the general path
        const TextMode mode {Kind == 0 || Kind == 2, false};
        guarded(c, [&] {
            return compareOp(Kind < 2 ? Op::Eq : Op::EqExact, arg(v, 0, Type::Text),
                arg(v, 1, Type::Text), mode);
        });
        return;
    }
    // The text is fetched before its length: the fetch may convert the value to UTF-8, and the
    // length must count the converted bytes.
    const char *a = reinterpret_cast<const char *>(sqlite3_value_text(v[0]));
    const int na = sqlite3_value_bytes(v[0]);
    const char *b = reinterpret_cast<const char *>(sqlite3_value_text(v[1]));
    const int nb = sqlite3_value_bytes(v[1]);
    bool r = false;
    if constexpr (Kind == 0) {
        r = startsWithRussianUtf8(a, na, b, nb);
    } else if constexpr (Kind == 1) {
        // Trailing spaces of the right side are ignored and the rest must begin the left side.
        // With "abcd" and "ab  ", n drops from 4 to 2 and the result is 1; a right side that is
        // empty or all spaces matches every text. The operands are therefore not interchangeable.
        int n = nb;
        while (n > 0 && b[n - 1] == ' ')
            --n;
        r = na >= n && std::memcmp(a, b, std::size_t(n)) == 0;
    } else if constexpr (Kind == 2) {
        r = equalsRussianExactUtf8(a, na, b, nb);
    } else {
        // Comparing lengths first keeps memcmp inside both buffers.
        r = na == nb && std::memcmp(a, b, std::size_t(na)) == 0;
    }
    sqlite3_result_int(c, r ? 1 : 0);
}

void likeR(sqlite3_context *c, int, sqlite3_value **v)
{
    guarded(c, [&] { return likeOp(arg(v, 0, Type::Text), arg(v, 1, Type::Text), russianMode); });
}
void likeB(sqlite3_context *c, int, sqlite3_value **v)
{
    guarded(c, [&] { return likeOp(arg(v, 0, Type::Text), arg(v, 1, Type::Text), machineMode); });
}
void containsFn(sqlite3_context *c, int, sqlite3_value **v)
{
    guarded(c, [&] {
        return compareOp(Op::Contains, arg(v, 0, Type::Text), arg(v, 1, Type::Text), machineMode);
    });
}
void dadd(sqlite3_context *c, int, sqlite3_value **v)
{
    guarded(c, [&] {
        return binaryOp(Op::Add, arg(v, 0, Type::Date), arg(v, 1, Type::Number), machineMode);
    });
}
void ddiff(sqlite3_context *c, int, sqlite3_value **v)
{
    guarded(c, [&] {
        return binaryOp(Op::Sub, arg(v, 0, Type::Date), arg(v, 1, Type::Date), machineMode);
    });
}
void tadd(sqlite3_context *c, int, sqlite3_value **v)
{
    guarded(c, [&] {
        return binaryOp(Op::Add, arg(v, 0, Type::DateTime), arg(v, 1, Type::Number), machineMode);
    });
}
void tdiff(sqlite3_context *c, int, sqlite3_value **v)
{
    guarded(c, [&] {
        return binaryOp(Op::Sub, arg(v, 0, Type::DateTime), arg(v, 1, Type::DateTime), machineMode);
    });
}
void dtot(sqlite3_context *c, int, sqlite3_value **v)
{
    guarded(c, [&] {
        const Value d = arg(v, 0, Type::Date);
        // Null and empty are different states and both survive the conversion: null stays null, an
        // empty date becomes an empty date-time, and any other date becomes its midnight.
        if (d.isNull())
            return Value();
        return d.isEmpty() ? Value::emptyDateTime() : Value(QDateTime(d.toDate(), QTime(0, 0)));
    });
}
void tminus(sqlite3_context *c, int, sqlite3_value **v)
{
    guarded(c, [&] {
        return binaryOp(Op::Sub, arg(v, 0, Type::Text), arg(v, 1, Type::Text), machineMode);
    });
}
void divFn(sqlite3_context *c, int, sqlite3_value **v)
{
    guarded(c, [&] {
        return binaryOp(Op::Div, arg(v, 0, Type::Number), arg(v, 1, Type::Number), machineMode);
    });
}
void modFn(sqlite3_context *c, int, sqlite3_value **v)
{
    guarded(c, [&] {
        return binaryOp(Op::Mod, arg(v, 0, Type::Number), arg(v, 1, Type::Number), machineMode);
    });
}
void powFn(sqlite3_context *c, int, sqlite3_value **v)
{
    guarded(c, [&] {
        return binaryOp(Op::Pow, arg(v, 0, Type::Number), arg(v, 1, Type::Number), machineMode);
    });
}

// fw_call(function index, argument type letters, arguments...): a pure
// function of the registry, run in C++.
void callFn(sqlite3_context *c, int argc, sqlite3_value **v)
{
    if (!bridgeArgs(c, argc, v))
        return;
    guarded(c, [&]() -> Value {
        const sqlite3_int64 index = sqlite3_value_int64(v[0]);
        // The range is checked before narrowing to int; otherwise 4294967296 would turn into 0 and
        // pick an unrelated function.
        const Function *f = index >= 0 && index <= INT_MAX ? functions().at(int(index)) : nullptr;
        // Functions not marked pure are refused here even when the index is valid.
        if (!f || !f->pure) {
            evalFail(u"функция недоступна"_s);
            return Value();
        }
        if (!takes(*f, argc - 2))
            return Value();
        const char *sig = reinterpret_cast<const char *>(sqlite3_value_text(v[1]));
        const int sigLen = sqlite3_value_bytes(v[1]);
        std::vector<Value> args;
        args.reserve(std::size_t(argc - 2));
        // The letters start at the third SQL argument: v[2] is read by sig[0], v[3] by sig[1].
        for (int i = 2; i < argc; ++i)
            args.push_back(arg(v, i, i - 2 < sigLen ? typeFromCode(sig[i - 2]) : Type::Unknown));
        return f->call(core::Args(std::move(args)));
    });
}

// fw_fn(function name, argument type letters, arguments...): as fw_call,
// the function found by name (index expressions, kept in the schema).
void callByName(sqlite3_context *c, int argc, sqlite3_value **v)
{
    if (!bridgeArgs(c, argc, v))
        return;
    guarded(c, [&]() -> Value {
        // SQLite can keep auxiliary data for a constant argument between calls, so the name is
        // normally looked up once and not for every row. When nothing is kept, the lookup simply
        // runs again.
        auto *cached = static_cast<int *>(sqlite3_get_auxdata(c, 0));
        int index = cached ? *cached : -1;
        if (!cached) {
            const auto *p = static_cast<const char16_t *>(sqlite3_value_text16(v[0]));
            // The byte count is halved because fromUtf16 expects UTF-16 units.
            index = functions().indexOf(QString::fromUtf16(p, sqlite3_value_bytes16(v[0]) / 2));
            // SQLite takes ownership of the int and may delete it even before this call returns,
            // so the code below uses the local index and not the stored pointer.
            sqlite3_set_auxdata(
                c, 0, new int(index), [](void *x) { delete static_cast<int *>(x); });
        }
        const Function *f = functions().at(index);
        if (!f || !f->pure) {
            evalFail(u"функция недоступна"_s);
            return Value();
        }
        if (!takes(*f, argc - 2))
            return Value();
        const char *sig = reinterpret_cast<const char *>(sqlite3_value_text(v[1]));
        const int sigLen = sqlite3_value_bytes(v[1]);
        std::vector<Value> args;
        args.reserve(std::size_t(argc - 2));
        for (int i = 2; i < argc; ++i)
            args.push_back(arg(v, i, i - 2 < sigLen ? typeFromCode(sig[i - 2]) : Type::Unknown));
        return f->call(core::Args(std::move(args)));
    });
}

// Currency with currency, exactly as in C++ (in ten-thousandths).
void currencyAdd(sqlite3_context *c, int, sqlite3_value **v)
{
    guarded(c, [&] {
        return binaryOp(Op::Add, arg(v, 0, Type::Currency), arg(v, 1, Type::Currency), machineMode);
    });
}
void currencySub(sqlite3_context *c, int, sqlite3_value **v)
{
    guarded(c, [&] {
        return binaryOp(Op::Sub, arg(v, 0, Type::Currency), arg(v, 1, Type::Currency), machineMode);
    });
}
void currencyMul(sqlite3_context *c, int, sqlite3_value **v)
{
    guarded(c, [&] {
        return binaryOp(Op::Mul, arg(v, 0, Type::Currency), arg(v, 1, Type::Currency), machineMode);
    });
}

// SUM and AVG by the decimal rule (core/decimal.h): the state lives in the
// memory SQLite keeps for the group.
core::DecimalSum *sumOf(sqlite3_context *c, bool create)
{
    // SQLite's memory is aligned for 8 bytes only: the sum is placed at its
    // own alignment inside it.
    constexpr std::size_t align = alignof(core::DecimalSum);
    // Room for the flag byte, the object and the worst padding. With an alignment of 16 and a
    // block starting 8 past a multiple of 16, the search starts at offset 1, skips 7 bytes and
    // places the sum at offset 8.
    constexpr std::size_t size = sizeof(core::DecimalSum) + align + 1;
    // SQLite frees the block without running a destructor, so the sum must not need one.
    static_assert(std::is_trivially_destructible_v<core::DecimalSum>);
    // The first call with a size allocates a zero-filled block for the group, and later calls
    // return the same one. Size 0 allocates nothing and gives null if no step has run.
    auto *raw = static_cast<unsigned char *>(sqlite3_aggregate_context(c, create ? int(size) : 0));
    if (!raw || (!raw[0] && !create))
        return nullptr;
    void *at = raw + 1;
    std::size_t room = size - 1;
    if (!std::align(align, sizeof(core::DecimalSum), at, room))
        return nullptr;
    // The first byte tells whether the sum has been constructed; it is zero in a fresh block, so
    // construction happens once per group.
    if (!raw[0]) {
        new (at) core::DecimalSum;
        raw[0] = 1;
    }
    return std::launder(static_cast<core::DecimalSum *>(at));
}

void sumStep(sqlite3_context *c, int argc, sqlite3_value **v)
{
    try {
        core::DecimalSum *sum = argc == 1 ? sumOf(c, true) : nullptr;
        if (!sum) {
            sqlite3_result_error_nomem(c);
            return;
        }
        // Text that looks like a number is treated as one, so '12' arrives as an integer. NULL is
        // skipped: the average of 2, NULL and 4 is 3. Other text and blobs reach the default
        // branch, where SQLite converts a leading number, or gives 0 if there is none.
        switch (sqlite3_value_numeric_type(v[0])) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            // Integers are passed as 64-bit values, since a double holds whole numbers exactly
            // only up to 2^53.
            sum->add(qint64(sqlite3_value_int64(v[0])));
            break;
        default:
            sum->add(sqlite3_value_double(v[0]));
            break;
        }
    } catch (...) {
        sqlite3_result_error_nomem(c);
    }
}

template <bool Mean> void sumFinal(sqlite3_context *c)
{
    try {
        const core::DecimalSum *sum = sumOf(c, false);
        // A group with no rows has no sum and one with only NULLs has a zero count; both give
        // NULL, which also keeps the mean from dividing by zero.
        if (!sum || sum->count() == 0)
            sqlite3_result_null(c);
        else
            resultValue(c, Mean ? sum->value() / double(sum->count()) : sum->value());
    } catch (...) {
        sqlite3_result_error_nomem(c);
    }
}

struct Entry {
    const char *name;
    int argc;
    void (*fn)(sqlite3_context *, int, sqlite3_value **);
    // Promises SQLite that equal arguments give equal results, which it requires of functions in
    // index expressions and uses to avoid repeated calls.
    bool deterministic;
};

} // namespace

// Functions belong to a single connection, so this must run on each one before it prepares a
// statement, or uses an index, that names them.
void registerSqlFunctions(sqlite3 *db)
{
    // An argument count of -1 accepts any number; the two bridge functions then check the count
    // themselves.
    static const Entry entries[] = {
        {"fw_eqp_r", 2, textEquals<0>, true},
        {"fw_eqp_b", 2, textEquals<1>, true},
        {"fw_eqx_r", 2, textEquals<2>, true},
        {"fw_eqx_b", 2, textEquals<3>, true},
        {"fw_like_r", 2, likeR, true},
        {"fw_like_b", 2, likeB, true},
        {"fw_contains", 2, containsFn, true},
        {"fw_dadd", 2, dadd, true},
        {"fw_ddiff", 2, ddiff, true},
        {"fw_tadd", 2, tadd, true},
        {"fw_tdiff", 2, tdiff, true},
        {"fw_dtot", 1, dtot, true},
        {"fw_tminus", 2, tminus, true},
        {"fw_div", 2, divFn, true},
        {"fw_mod", 2, modFn, true},
        {"fw_pow", 2, powFn, true},
        {"fw_cadd", 2, currencyAdd, true},
        {"fw_csub", 2, currencySub, true},
        {"fw_cmul", 2, currencyMul, true},
        {"fw_call", -1, callFn, false},
        {"fw_fn", -1, callByName, true},
    };
    for (const Entry &e : entries) {
        sqlite3_create_function_v2(db, e.name, e.argc,
            SQLITE_UTF8 | (e.deterministic ? SQLITE_DETERMINISTIC : 0), nullptr, e.fn, nullptr,
            nullptr, nullptr);
    }
    // A null scalar callback together with step and final callbacks makes this an aggregate. Both
    // aggregates accumulate identically and differ only in the final step.
    sqlite3_create_function_v2(db, "fw_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        nullptr, sumStep, sumFinal<false>, nullptr);
    sqlite3_create_function_v2(db, "fw_avg", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        nullptr, sumStep, sumFinal<true>, nullptr);
}

} // namespace engine::expr
