#pragma once

#include <QString>

#include <functional>

namespace core {

// The transient notice. The dialog service installs the window that shows it;
// until then notices are only remembered.
using NoticeSink = std::function<void(const QString &text)>;
NoticeSink setNoticeSink(NoticeSink sink);
void showNotice(const QString &text);
QString lastNotice();

} // namespace core
