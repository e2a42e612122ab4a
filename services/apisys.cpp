/*
 * Connects the lower layers to the beeper and the error log, keeps memory blocks under numeric
 * addresses, and converts between numbers and bytes. GlobalAllocString00 chooses to allocate, read
 * or free from its arguments and works through allocBlock, blockBytes and freeBlock, which share
 * the block map. Bin4ToC collects bytes through convertOne and convertArray, which call each other
 * for nested arrays, and Bin4FromC turns bytes back into a number.
 */
#include "services/apisys.h"

#include "core/array.h"
#include "core/error.h"
#include "core/literal.h"
#include "platform/codepages.h"
#include "platform/os.h"
#include "runtime/main_cls.h"
#include "services/beeper.h"

#include <QDebug>

#include <cmath>
#include <cstring>
#include <map>

using namespace Qt::StringLiterals;

namespace services {

namespace {

// Blocks by base address; bases lie far apart so that an address inside a
// block finds it.
constexpr quint32 kFirstBase = 0x00100000;
// The first block gets 0x00100000, the second 0x01100000.
constexpr quint32 kSpacing = 0x01000000;

std::map<quint32, QByteArray> &blocks()
{
    static std::map<quint32, QByteArray> b;
    return b;
}

quint32 g_nextBase = kFirstBase;

QString textOf(const QByteArray &bytes) { return platform::decode(bytes); }

// A note goes where the error handler's entries go, the user's data folder
// included when the program root cannot take it.
void noteToLog(const QString &text)
{
    runtime::Main *main = runtime::mainObj();
    core::ErrorInfo info;
    info.message = text;
    info.stack = core::callStack();
    // Without a main object, or when writeLog returns an empty result, the note goes to the Qt
    // warning output.
    if (!main || main->writeLog(info).isEmpty())
        qWarning().noquote() << text;
}

} // namespace

void DECLARER()
{
    platform::os();
    platform::setSignalHook([](double kind) { BEEPER(kind); });
    platform::setLogSink(noteToLog);
}

quint32 allocBlock(const QByteArray &content)
{
    // The sum is taken in 64 bits because in 32 it would wrap round and pass the test.
    if (g_nextBase == 0 || quint64(g_nextBase) + kSpacing > 0xFFFFFFFFull) {
        // Handed out all bases: reuse the lowest free one.
        quint32 base = kFirstBase;
        while (blocks().count(base))
            base += kSpacing;
        g_nextBase = base;
    }
    const quint32 base = g_nextBase;
    g_nextBase += kSpacing;
    blocks()[base] = content;
    return base;
}

std::optional<QByteArray> blockBytes(quint32 address)
{
    auto &b = blocks();
    // upper_bound finds the first base above the address, so the entry before it is the only
    // candidate. With 5 bytes at 0x00100000, address 0x00100003 has offset 3 and yields the last 2
    // bytes. An offset equal to the size is already outside.
    auto it = b.upper_bound(address);
    if (it == b.begin())
        return std::nullopt;
    --it;
    const quint64 offset = quint64(address) - it->first;
    if (offset >= quint64(it->second.size()))
        return std::nullopt;
    return it->second.mid(qsizetype(offset));
}

bool freeBlock(quint32 address) { return blocks().erase(address) > 0; }

core::Value GlobalAllocString00(const core::Args &args)
{
    FW_FRAME("GlobalAllocString00");
    if (args.isEmpty() || args.size() > 2) {
        core::fail(u"Неверный вызов"_s);
        return core::Value();
    }
    const core::Value &first = args[0];
    if (first.isText() || first.kind() == core::Value::Kind::Blob) {
        if (args.size() == 2 && !args[1].isNumeric()) {
            core::fail(u"Неверный вызов"_s);
            return core::Value();
        }
        // Two zero bytes end every block, and a length can only enlarge it: "abc" makes 5 bytes,
        // with length 10 it is padded to 10, with length 2 it stays at 5.
        QByteArray content = bytesOf(first) + QByteArray(2, '\0');
        if (args.size() == 2) {
            const double length = args[1].toDouble();
            if (length > double(1 << 30)) {
                return 0; // no such block to be had
            }
            if (length >= double(content.size()))
                content.append(QByteArray(qsizetype(length) - content.size(), '\0'));
        }
        // A double holds each 32-bit address exactly.
        return double(allocBlock(content));
    }
    if (!first.isNumeric()) {
        core::fail(u"Неверный вызов"_s);
        return core::Value();
    }
    const double addr = first.toDouble();
    if (args.size() == 1) {
        // The range is checked before the cast, since converting a double outside quint32's range
        // is undefined.
        if (addr <= 0 || addr > 4294967295.0)
            return false;
        return freeBlock(quint32(addr));
    }
    // Reading at address 0 gives null without an error, unlike other addresses that match no
    // block.
    if (addr == 0)
        return core::Value();
    const std::optional<QByteArray> block =
        addr > 0 && addr <= 4294967295.0 ? blockBytes(quint32(addr)) : std::nullopt;
    if (!block) {
        core::fail(u"Неверный адрес памяти "_s + core::toLiteral(first));
        return core::Value();
    }
    const core::Value &second = args[1];
    if (second.isNumeric()) {
        const double count = second.toDouble();
        if (count <= 0)
            return core::Value();
        // block holds only the bytes from the address onward, so the limit is what remains of the
        // block, not its full size.
        if (count > double(block->size())) {
            core::fail(u"Выход за границу блока памяти "_s + core::toLiteral(first));
            return core::Value();
        }
        return textOf(block->left(qsizetype(count)));
    }
    if (block->isEmpty())
        return core::Value();
    if (second.isText()) {
        QByteArray bytes = *block;
        // Only the first character of the text counts, and it is stripped from the end: bytes
        // "abcxx" with "x" give "abc".
        const QByteArray ch = platform::encode(second.toString().left(1));
        if (!ch.isEmpty()) {
            while (bytes.endsWith(ch))
                bytes.chop(1);
        }
        return textOf(bytes);
    }
    // A second argument of another type, such as a logical, returns the rest of the block with its
    // closing zeros.
    return textOf(*block);
}

// For bytes 01 02, count 2 gives 1 + 2*256 = 513 and count -2 gives 2 + 1*256 = 258. Positions
// outside the bytes add zero. The double stays exact up to six bytes.
double Bin4FromC(const QByteArray &bytes, int first, int count)
{
    if (count == 0)
        return 0;
    const int n = std::abs(count);
    double value = 0;
    for (int i = 0; i < n; ++i) {
        // Byte i in significance order.
        const int pos = count > 0 ? first - 1 + i : first - 1 + (n - 1 - i);
        const double b =
            pos >= 0 && pos < bytes.size() ? double(static_cast<unsigned char>(bytes[pos])) : 0.0;
        value += b * std::pow(256.0, i);
    }
    return value;
}

core::Value Bin4FromC(const core::Args &args)
{
    const int first = args.has(1) && args[1].isNumeric() ? int(args[1].toDouble()) : 1;
    const int count = args.has(2) && args[2].isNumeric() ? int(args[2].toDouble()) : 4;
    return Bin4FromC(bytesOf(args.value(0)), first, count);
}

// Values from 2^31 up are moved down by 2^32 to fit qint32, so 4294967295 and -1 both give FF FF
// FF FF. 258 gives 02 01 00 00.
QByteArray bin4(double number)
{
    double v = std::trunc(number);
    if (v >= 2147483648.0)
        v -= 4294967296.0;
    const auto word = quint32(qint32(qint64(v)));
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((word >> (8 * i)) & 0xFF);
    return out;
}

QByteArray bytesOf(const core::Value &v)
{
    if (v.kind() == core::Value::Kind::Blob)
        return v.toBytes();
    return platform::encode(v.toString());
}

namespace {

// Spans the signed and the unsigned 32-bit ranges together, as bin4 can store both.
bool inRange(double v) { return v >= -2147483648.0 && v <= 4294967295.0; }

// A number in a format of the run time's number-to-binary conversion: the
// width (1, 2, 4, 8; F float, B double), R least significant byte first,
// S without the sign bit turned over.
QByteArray formatted(double v, const QString &format)
{
    const QString f = format.trimmed().toUpper();
    const bool reversed = f.contains(u'R');
    const bool plainSign = f.contains(u'S');
    QByteArray out;
    if (f.startsWith(u'F') || f.startsWith(u'B')) {
        if (f.startsWith(u'F')) {
            const float x = float(v);
            out.resize(4);
            std::memcpy(out.data(), &x, 4);
        } else {
            out.resize(8);
            std::memcpy(out.data(), &v, 8);
        }
        // The copied bytes are in machine order, which is least significant first on a
        // little-endian machine, so the turn is made when R is absent.
        if (!reversed)
            std::reverse(out.begin(), out.end());
        return out;
    }
    int width = 4;
    if (!f.isEmpty() && f[0].isDigit())
        width = f[0].digitValue();
    // A missing or unsupported width falls back to 4.
    if (width != 1 && width != 2 && width != 8)
        width = 4;
    // With width 2, the value 1 becomes 0x8001 and is written 80 01; R gives 01 80, and S alone
    // gives 00 01.
    auto word = quint64(qint64(std::trunc(v)));
    if (!plainSign)
        word ^= quint64(1) << (8 * width - 1);
    for (int i = 0; i < width; ++i)
        out += char((word >> (8 * i)) & 0xFF);
    if (!reversed)
        std::reverse(out.begin(), out.end());
    return out;
}

// Declared ahead because convertArray and convertOne call each other.
bool convertOne(const core::Value &v, QByteArray &out);

bool convertArray(const core::ArrayRef &a, QByteArray &out)
{
    // With one column each element is converted by itself and may be an array again. With more,
    // columns 1 and 2 are value and format, and further columns are not read.
    if (a->columns() <= 1) {
        for (const core::Value &e : a->elements()) {
            if (!convertOne(e, out))
                return false;
        }
        return true;
    }
    for (int r = 1; r <= a->rows(); ++r) {
        const core::Value &v = a->at(r, 1);
        const QString format = a->at(r, 2).toString().trimmed().toUpper();
        if (v.isNumeric()) {
            if (format.startsWith(u"4RS"_s) || format.startsWith(u"4SR"_s))
                out += bin4(v.toDouble());
            else
                out += formatted(v.toDouble(), format);
        } else if (v.isText() || v.kind() == core::Value::Kind::Blob) {
            out += bytesOf(v);
        } else {
            core::fail(u"Неверное значение "_s + core::toLiteral(v));
            return false;
        }
    }
    return true;
}

bool convertOne(const core::Value &v, QByteArray &out)
{
    // A number out of range fails this test and ends at the error below.
    if (v.isNumeric() && inRange(v.toDouble())) {
        out += bin4(v.toDouble());
        return true;
    }
    if (v.isText() || v.kind() == core::Value::Kind::Blob) {
        out += bytesOf(v);
        return true;
    }
    if (v.isArray())
        return convertArray(v.toArray(), out);
    core::fail(u"Неверное значение "_s + core::toLiteral(v));
    return false;
}

} // namespace

core::Value Bin4ToC(const core::Args &args)
{
    FW_FRAME("Bin4ToC");
    QByteArray out;
    // An array in first place is converted alone; later arguments are ignored. On any failure the
    // bytes gathered so far are dropped and an empty blob is returned.
    if (!args.isEmpty() && args[0].isArray()) {
        if (!convertArray(args[0].toArray(), out))
            return core::Blob {};
        return core::Blob {out};
    }
    // At most 24 arguments are converted.
    for (int i = 0; i < args.size() && i < 24; ++i) {
        if (!convertOne(args[i], out))
            return core::Blob {};
    }
    return core::Blob {out};
}

} // namespace services
