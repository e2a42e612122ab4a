#pragma once

#include <QString>

#include <functional>

namespace services {

// Every sound of the dialogs goes through here to BEEPER, so the user's mute
// switch holds. kind: 1 attention, n > 1 n tones, 0..1 a short tone, < 0 a
// key click.
void beep(double kind = 1);
// Tests watch the signals given (the previous watcher is returned).
using BeepWatcher = std::function<void(double kind)>;
BeepWatcher setBeepWatcher(BeepWatcher watcher);

// How long the transient notice holds the program.
struct NoticeWait {
    enum Mode { NoWait, Seconds, UntilKey };
    Mode mode = NoWait;
    double seconds = 0;
    static NoticeWait none() { return {}; }
    static NoticeWait forSeconds(double s) { return {Seconds, s}; }
    static NoticeWait untilKey() { return {UntilKey, 0}; }
};

// The one transient notice: at most 250 characters, shown over the main
// window. With NoWait it stays while the program goes on, until the next
// notice, a key or a click; otherwise it waits for a key, a click or the time
// and is cleared. sound > 0 (or < 0) is played first through beep().
void notice(const QString &text, NoticeWait wait = NoticeWait::none(), double sound = 0);
void clearNotice();
// The text shown now; empty when no notice is up.
QString currentNotice();
// Installs notice() as the core's notice sink.
void installNotice();

} // namespace services
