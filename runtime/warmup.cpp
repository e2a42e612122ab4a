#include "runtime/warmup.h"

#include <QApplication>
#include <QFontMetrics>
#include <QThreadPool>

namespace runtime {

void prepareFonts()
{
    // A font of its own for the thread: the application font is only read here.
    const QFont font = QApplication::font();
    const QString family = font.family();
    const qreal size = font.pointSizeF();
    QThreadPool::globalInstance()->start([family, size] {
        QFont f(family);
        f.setPointSizeF(size);
        (void)QFontMetrics(f).height();
        f.setBold(true);
        (void)QFontMetrics(f).height();
    });
}

} // namespace runtime
