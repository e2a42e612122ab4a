#include "shop/codeexample.h"

#include "core/wholefile.h"

#include <QFile>

// The resource of a static library is registered by hand.
static void loadResource() { Q_INIT_RESOURCE(codeexample); }

namespace shop {

QString codeExampleText()
{
    loadResource();
    QFile f(QStringLiteral(":/shop/ZZZ"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

bool writeCodeExample(const QString &path)
{
    if (QFile::exists(path))
        return true;
    const QString text = codeExampleText();
    return !text.isEmpty() && core::writeWholeFile(path, text.toUtf8());
}

} // namespace shop
