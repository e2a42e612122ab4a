/*
 * Interprets strings of one-letter steps for the document and workbook drivers, and holds the
 * small argument and name helpers they share. The run offers each letter first to the common steps
 * and then to the derived class, which reports trouble through a failure text. The application and
 * current file name set by one letter are what later letters work on, so their order in the string
 * matters.
 */
#include "office/steps.h"

#include "core/error.h"
#include "engine/expr/expr.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace office {

// Tells an argument that was not passed from one passed as false, which StepRun::arg cannot do
// because it gives false for both.
ArgKind argKind(const core::Args &args, int index)
{
    if (!args.has(index))
        return ArgKind::Absent;
    const core::Value &v = args[index];
    switch (v.kind()) {
    case core::Value::Kind::Null:
        return ArgKind::Null;
    case core::Value::Kind::Object:
        return ArgKind::Object;
    case core::Value::Kind::Array:
        return ArgKind::Array;
    case core::Value::Kind::Text:
        return v.isEmpty() ? ArgKind::BlankText : ArgKind::Text;
    case core::Value::Kind::Number:
        return v.isEmpty() ? ArgKind::Zero : ArgKind::Number;
    case core::Value::Kind::Logical:
        return v.toBool() ? ArgKind::True : ArgKind::False;
    default:
        return ArgKind::Other;
    }
}

QString argLetter(const core::Args &args, int index)
{
    return args.has(index) ? QString(args[index].typeLetter()) : QString();
}

QString upperExtension(const QString &name)
{
    // The part after the last point of the file's own name.
    const QString file = QFileInfo(name).fileName();
    // Points in folder names do not count: "v1.2/report" has no extension, while "report.v2.docx"
    // gives DOCX.
    const qsizetype dot = file.lastIndexOf(u'.');
    return dot < 0 ? QString() : file.mid(dot + 1).trimmed().toUpper();
}

bool callRoutine(const QString &name, const core::Args &args, core::Value *result)
{
    const engine::expr::Function *f = engine::expr::functions().find(name.trimmed());
    // On this path the caller's result is left untouched.
    if (!f || !f->call) {
        core::fail(u"Нет процедуры "_s + name.trimmed());
        return false;
    }
    core::Value r = f->call(args);
    if (result)
        *result = std::move(r);
    return true;
}

StepRun::StepRun(QString steps, core::Args args)
    : m_steps(std::move(steps))
    , m_args(std::move(args))
{
}

StepRun::~StepRun() = default;

core::Value StepRun::run()
{
    for (QChar letter : std::as_const(m_steps)) {
        if (letter == u' ')
            continue;
        // Common letters come first, so a derived class cannot give them another meaning.
        if (commonStep(letter))
            continue;
        QString failure;
        if (!step(letter, failure)) {
            // An unknown letter raises an error but neither changes the result nor ends the run.
            core::fail(u"Неверная микрокоманда "_s + letter + u" в "_s + m_steps);
            continue;
        }
        if (failure.isEmpty())
            continue;
        if (failure != u"\\"_s)
            showFailure(failure);
        // If the run goes on, a later "~" or "^" replaces this false.
        m_result = false;
        if (!goesOnAfter(failure))
            break;
    }
    return m_result;
}

bool StepRun::commonStep(QChar letter)
{
    switch (letter.unicode()) {
    case u'~':
        m_result = core::Value();
        return true;
    case u'^':
        m_result = m_app;
        return true;
    case u'<':
        m_app = arg(0);
        return true;
    case u'>':
        m_app = arg(2);
        return true;
    case u'.':
        m_current = arg(0).isText() ? arg(0).toString() : QString();
        return true;
    case u':':
        m_current = arg(2).isText() ? arg(2).toString() : QString();
        return true;
    case u'X':
        // The routine's own answer is dropped; a blank or missing name makes the letter do
        // nothing.
        if (argKind(m_args, 3) == ArgKind::Text)
            callRoutine(arg(3).toString(), core::Args {m_app});
        return true;
    default:
        return false;
    }
}

} // namespace office
