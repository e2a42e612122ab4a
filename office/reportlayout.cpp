/*
 * Reads a report layout file into a ReportLayout. loadReportLayout() finds, limits and decodes the
 * file, parseReportLayout() runs a LayoutReader over the text, and the reader goes line by line: a
 * section line changes its state, a setting line is judged by the section it stands in. Titles,
 * labels, band texts and column values are only parsed here and kept as expressions; sizes, names
 * and flags are evaluated at once through staticValue() and checked. The first problem stops the
 * reading, and its message goes to the caller's error pointer.
 */
#include "office/reportlayout.h"

#include "core/error.h"
#include "core/settingstext.h"
#include "office/reporterrors.h"
#include "runtime/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cmath>

using namespace Qt::StringLiterals;

namespace office {

namespace {

// A file of exactly 1048576 bytes is still accepted; the refusal message states this limit in
// words, so the two change together.
constexpr qint64 kMaxLayoutBytes = 1024 * 1024;

enum class Section { None, Report, Header, Footer, Column };

QString lineError(const QString &file, int line, const QString &what)
{
    return u"Макет отчета "_s + file + u", строка "_s + QString::number(line) + u": "_s + what;
}

// The value of a setting that does not depend on the rows.
std::optional<engine::expr::Value> staticValue(const engine::expr::Expr &e, QString *error)
{
    static const engine::expr::VarsScope vars;
    // The catcher has to exist before evaluate() runs, so that a raised error lands in it instead
    // of in the handler set before. Its message is copied out, since the catcher and its text end
    // with this function. The error pointer is written without a null test, so callers pass a real
    // one.
    ReportErrorCatcher catcher;
    const engine::expr::Value v = engine::expr::evaluate(e, &vars);
    if (catcher.failed()) {
        *error = catcher.message();
        return std::nullopt;
    }
    return v;
}

class LayoutReader
{
public:
    LayoutReader(const QString &fileName, QString *error)
        : m_file(fileName)
        , m_error(error)
    {
    }

    std::optional<ReportLayout> read(const QString &text);

private:
    // Returns false in every case, so that a bool method can report and leave in one statement;
    // the line named is whatever m_line holds at that moment.
    bool fail(const QString &what)
    {
        if (m_error)
            *m_error = lineError(m_file, m_line, what);
        return false;
    }
    bool section(const QString &name);
    bool setting(const QString &name, const QString &valueText);
    bool expression(const QString &valueText, engine::expr::Expr *out);
    bool number(const QString &key, const QString &valueText, double lo, double hi, double *out,
        bool whole = false);
    bool text(const QString &key, const QString &valueText, QString *out);
    bool once(const QString &key);
    bool finishColumn();

    QString m_file;
    QString *m_error;
    int m_line = 0;
    Section m_section = Section::None;
    QStringList m_seen; // keys given in the current section
    QString m_name; // of the setting being read, as written
    int m_columnLine = 0;
    bool m_columnHasValue = false;
    bool m_reportSeen = false;
    ReportLayout m_layout;
};

// The key is recorded before its value is parsed, which is enough because a bad value ends the
// whole reading. Keys are forgotten at each section line, so every [Колонка] may set its own
// Ширина.
bool LayoutReader::once(const QString &key)
{
    if (m_seen.contains(key))
        return fail(u"«"_s + m_name + u"» уже задано в этом разделе"_s);
    m_seen << key;
    return true;
}

bool LayoutReader::expression(const QString &valueText, engine::expr::Expr *out)
{
    engine::expr::Diagnostic diag;
    *out = engine::expr::parse(valueText, &diag);
    if (!out->isValid())
        return fail(diag.message);
    return true;
}

bool LayoutReader::number(
    const QString &key, const QString &valueText, double lo, double hi, double *out, bool whole)
{
    engine::expr::Expr e;
    if (!expression(valueText, &e))
        return false;
    QString error;
    const auto v = staticValue(e, &error);
    if (!v)
        return fail(error);
    const double d = v->toDouble();
    // The bounds are inclusive, and the finite test is needed because a NaN would pass both
    // comparisons. With whole set, 2.5 is refused since it differs from its truncated value 2.
    if (!v->isNumeric() || !std::isfinite(d) || d < lo || d > hi || (whole && d != std::trunc(d)))
        return fail(u"«"_s + key + u"» должно быть "_s + (whole ? u"целым "_s : QString())
            + u"числом от "_s + QString::number(lo) + u" до "_s + QString::number(hi));
    *out = d;
    return true;
}

bool LayoutReader::text(const QString &key, const QString &valueText, QString *out)
{
    engine::expr::Expr e;
    if (!expression(valueText, &e))
        return false;
    QString error;
    const auto v = staticValue(e, &error);
    if (!v)
        return fail(error);
    if (!v->isText())
        return fail(u"«"_s + key + u"» должно быть текстом в кавычках"_s);
    *out = v->toString().trimmed();
    return true;
}

// Closes a column section: called on the next section line and once more after the last line. The
// line number goes back to the [Колонка] line, so that the message points at the incomplete
// section and not at the place where the gap came to light.
bool LayoutReader::finishColumn()
{
    if (m_section == Section::Column && !m_columnHasValue) {
        m_line = m_columnLine;
        return fail(u"у колонки нет строки «Значение = выражение»"_s);
    }
    return true;
}

bool LayoutReader::section(const QString &name)
{
    // Has to come first: finishColumn() looks at the section being left, which the code below
    // overwrites.
    if (!finishColumn())
        return false;
    const QString key = core::settingsKey(name);
    m_seen.clear();
    if (key == u"ОТЧЕТ"_s || key == u"ОТЧЁТ"_s) {
        if (m_reportSeen)
            return fail(u"раздел ["_s + name + u"] уже был"_s);
        m_reportSeen = true;
        m_section = Section::Report;
    } else if (key == u"ВЕРХСТРАНИЦЫ"_s) {
        m_section = Section::Header;
    } else if (key == u"НИЗСТРАНИЦЫ"_s) {
        m_section = Section::Footer;
    } else if (key == u"КОЛОНКА"_s) {
        m_section = Section::Column;
        m_columnLine = m_line;
        m_columnHasValue = false;
        m_layout.columns.emplace_back();
    } else {
        return fail(u"неизвестный раздел ["_s + name
            + u"] (бывают [Отчет], [ВерхСтраницы], [НизСтраницы], [Колонка])"_s);
    }
    return true;
}

// The branches mark the key through once() before they read the value, so a repeated setting is
// reported as such even if its second value is broken too.
bool LayoutReader::setting(const QString &name, const QString &valueText)
{
    const QString key = core::settingsKey(name);
    m_name = name;
    const auto unknown = [&](const QString &known) {
        return fail(u"неизвестная строка «"_s + name + u"» (здесь бывают "_s + known + u')');
    };
    switch (m_section) {
    case Section::None:
        return fail(u"строка до первого раздела; начните макет строкой [Отчет]"_s);
    case Section::Report: {
        const QString known =
            u"Заголовок, Подзаголовок, ТекстИтога, Шрифт, Размер, Ориентация, Поля"_s;
        if (key == u"ЗАГОЛОВОК"_s)
            return once(key) && expression(valueText, &m_layout.title);
        if (key == u"ПОДЗАГОЛОВОК"_s)
            return once(key) && expression(valueText, &m_layout.subtitle);
        if (key == u"ТЕКСТИТОГА"_s)
            return once(key) && expression(valueText, &m_layout.totalLabel);
        if (key == u"ШРИФТ"_s) {
            if (!once(key) || !text(name, valueText, &m_layout.fontFamily))
                return false;
            if (m_layout.fontFamily.isEmpty())
                return fail(u"не задано имя шрифта"_s);
            return true;
        }
        if (key == u"РАЗМЕР"_s)
            return once(key) && number(name, valueText, 4, 72, &m_layout.fontSize);
        if (key == u"ПОЛЯ"_s)
            return once(key) && number(name, valueText, 0, 60, &m_layout.margin);
        if (key == u"ОРИЕНТАЦИЯ"_s) {
            QString o;
            if (!once(key) || !text(name, valueText, &o))
                return false;
            o = o.toLower();
            if (o == u"книжная"_s)
                m_layout.landscape = false;
            else if (o == u"альбомная"_s)
                m_layout.landscape = true;
            else
                return fail(u"«Ориентация» бывает 'книжная' или 'альбомная'"_s);
            return true;
        }
        return unknown(known);
    }
    case Section::Header:
    case Section::Footer: {
        ReportBand &band = m_section == Section::Header ? m_layout.header : m_layout.footer;
        // Index into ReportBand::parts: 0 left, 1 centre, 2 right; -1 stays for a name that is
        // none of the three.
        int part = -1;
        if (key == u"СЛЕВА"_s)
            part = 0;
        else if (key == u"ПОСЕРЕДИНЕ"_s)
            part = 1;
        else if (key == u"СПРАВА"_s)
            part = 2;
        if (part < 0)
            return unknown(u"Слева, Посередине, Справа"_s);
        return once(key) && expression(valueText, &band.parts[std::size_t(part)]);
    }
    case Section::Column: {
        // There is a last column to take, because the only way into this section adds one.
        ReportColumn &c = m_layout.columns.back();
        if (key == u"ЗАГОЛОВОК"_s)
            return once(key) && expression(valueText, &c.heading);
        if (key == u"ЗНАЧЕНИЕ"_s) {
            m_columnHasValue = true;
            return once(key) && expression(valueText, &c.value);
        }
        if (key == u"ШИРИНА"_s)
            return once(key) && number(name, valueText, 0.1, 1000, &c.width);
        if (key == u"ЗНАКОВ"_s) {
            // number() delivers a double, so the value passes through a local before it becomes an
            // int. The range starts at 0, so the default of -1 is had only by leaving the setting
            // out.
            double d = 0;
            if (!once(key) || !number(name, valueText, 0, 6, &d, true))
                return false;
            c.decimals = int(d);
            return true;
        }
        if (key == u"ИТОГ"_s) {
            engine::expr::Expr e;
            if (!once(key) || !expression(valueText, &e))
                return false;
            QString error;
            const auto v = staticValue(e, &error);
            if (!v)
                return fail(error);
            // Only a logical value passes; the number 1 is refused rather than read as true.
            if (!v->isLogical())
                return fail(u"«"_s + name + u"» бывает .T. или .F."_s);
            c.total = v->toBool();
            return true;
        }
        // Auto has no word of its own: leaving the setting out is the way to get it.
        if (key == u"ВЫРАВНИВАНИЕ"_s) {
            QString a;
            if (!once(key) || !text(name, valueText, &a))
                return false;
            a = a.toLower();
            if (a == u"слева"_s)
                c.align = ReportAlign::Left;
            else if (a == u"справа"_s)
                c.align = ReportAlign::Right;
            else if (a == u"по центру"_s)
                c.align = ReportAlign::Centre;
            else
                return fail(u"«Выравнивание» бывает 'слева', 'справа' или 'по центру'"_s);
            return true;
        }
        return unknown(u"Заголовок, Значение, Ширина, Выравнивание, Знаков, Итог"_s);
    }
    }
    return false;
}

std::optional<ReportLayout> LayoutReader::read(const QString &text)
{
    const QStringList lines = core::settingsLines(text);
    for (const QString &raw : lines) {
        // Counted before the skips, so that blank and comment lines keep the number in step with
        // the text.
        ++m_line;
        if (raw.trimmed().isEmpty() || core::isSettingsComment(raw))
            continue;
        const core::SettingsLine line = core::parseSettingsLine(raw);
        QString name;
        if (core::settingsSection(line.proper, &name)) {
            if (!section(name))
                return std::nullopt;
            continue;
        }
        if (line.proper.isEmpty())
            continue;
        if (!setting(line.name, line.valueText))
            return std::nullopt;
    }
    ++m_line;
    if (!finishColumn())
        return std::nullopt;
    // This error belongs to no single line, so it is put together here without fail() and its line
    // number.
    if (m_layout.columns.empty()) {
        if (m_error)
            *m_error = u"Макет отчета "_s + m_file
                + u": нет ни одной колонки (раздел [Колонка] со строкой «Значение = ...»)"_s;
        return std::nullopt;
    }
    // Moves the result out of the reader. As the line count and section state are not reset
    // either, a reader serves one text only.
    return std::move(m_layout);
}

} // namespace

bool ReportBand::isEmpty() const
{
    for (const auto &p : parts)
        if (p.isValid())
            return false;
    return true;
}

QString reportLayoutPath(const QString &name)
{
    QString file = name.trimmed();
    // Separators are unified before the suffix test: on a system where "\" is no separator,
    // "A.B\Prodano" would appear to have the suffix "B\Prodano" and get no extension.
    // "REPORTS\Prodano" becomes "REPORTS/Prodano.rpt", while "Prodano.txt" keeps its own
    // extension.
    file.replace(u'\\', u'/');
    if (QFileInfo(file).suffix().isEmpty())
        file += QString::fromUtf16(kReportExtension);
    return runtime::resolvePath(file);
}

std::optional<ReportLayout> parseReportLayout(
    const QString &text, const QString &fileName, QString *error)
{
    LayoutReader reader(fileName, error);
    std::optional<ReportLayout> layout = reader.read(text);
    if (layout) {
        // The path is just the given name at this point; loadReportLayout() replaces it with the
        // absolute path. Only the last extension is cut from the name: "a.b.rpt" gives "a.b".
        layout->path = fileName;
        layout->name = QFileInfo(QString(fileName).replace(u'\\', u'/')).completeBaseName();
    }
    return layout;
}

std::optional<ReportLayout> loadReportLayout(const QString &name, QString *error)
{
    const auto refuse = [error](const QString &message) -> std::optional<ReportLayout> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (name.trimmed().isEmpty())
        return refuse(u"Не задано имя макета отчета"_s);
    const QString path = reportLayoutPath(name);
    const QString shown = QFileInfo(path).fileName();
    const QFileInfo info(path);
    if (!info.isFile())
        return refuse(u"Нет макета отчета "_s + name.trimmed() + u" (файл "_s + path + u')');
    if (info.size() > kMaxLayoutBytes)
        return refuse(u"Макет отчета "_s + shown + u" больше 1 МБ: это не макет"_s);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return refuse(u"Макет отчета "_s + shown + u" не читается: "_s + f.errorString());
    const QByteArray bytes = f.read(kMaxLayoutBytes + 1);
    // read() returns whatever bytes it got, so a failure midway shows only in error().
    if (f.error() != QFileDevice::NoError)
        return refuse(u"Макет отчета "_s + shown + u" не читается: "_s + f.errorString());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // hasError() is meaningful only after the conversion to QString above, which is when the bytes
    // are decoded.
    if (utf8.hasError())
        return refuse(u"Макет отчета "_s + shown + u" записан не в кодировке UTF-8"_s);
    std::optional<ReportLayout> layout = parseReportLayout(text, shown, error);
    if (layout)
        layout->path = QFileInfo(path).absoluteFilePath();
    return layout;
}

} // namespace office
