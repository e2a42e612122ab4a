/*
 * Turns a numeric signal code into a list of tones and plays them one after another through the
 * platform layer. A single mute switch, kept as a property on the main window or in a global when
 * there is none, governs both script entry points. Building the list is separate from playing it
 * and ignores the switch, so the tones can be computed without making a sound.
 */
#include "services/beeper.h"

#include "core/error.h"
#include "platform/os.h"
#include "runtime/screen.h"

#include <QDeadlineTimer>
#include <QVariant>

#include <cmath>

using namespace Qt::StringLiterals;

namespace services {

namespace {

constexpr int kBase = 1000; // Hz
constexpr int kLong = 256; // ms
constexpr int kShort = kLong / 2;
constexpr int kPause = kShort / 8;
constexpr char kProperty[] = "BEEPER";

// The switch when there is no main window to hold it.
bool g_mutedWithoutScreen = false;

// A property that was never set counts as not muted, so sounds start switched on.
bool muted()
{
    if (QObject *s = runtime::screen()) {
        const QVariant v = s->property(kProperty);
        return v.isValid() && v.toBool();
    }
    return g_mutedWithoutScreen;
}

void setMuted(bool m)
{
    if (QObject *s = runtime::screen())
        s->setProperty(kProperty, m);
    else
        g_mutedWithoutScreen = m;
}

void play(const std::vector<Tone> &tones)
{
    platform::Os &os = platform::os();
    for (const Tone &t : tones) {
        // Tested before the pitch, because beep tones also carry 0 Hz and would otherwise be taken
        // for pauses.
        if (t.simpleBeep) {
            // Repeated without pause until the tone's time has passed.
            QDeadlineTimer until(t.ms);
            // The body runs before the time check, so a tone of 0 ms still beeps exactly once.
            do
                os.simpleBeep();
            while (!until.hasExpired());
        } else if (t.hz == 0) {
            os.pause(t.ms);
        } else {
            os.tone(t.hz, t.ms);
        }
    }
}

} // namespace

std::vector<Tone> signalTones(double kind, double systemVersion)
{
    std::vector<Tone> out;
    if (kind == 0)
        return out;
    const bool whole = kind >= 1;
    const double n = std::fabs(kind);
    const bool toneFunction = systemVersion >= 5.1;
    const bool oldBeep = systemVersion >= 4; // one beep per tone
    auto beepFor = [&](int ms) { return Tone {0, oldBeep ? 0 : ms, true}; };
    if (whole) {
        if (kind == 1) {
            out.push_back(toneFunction ? Tone {kBase, kLong} : beepFor(kLong));
            return out;
        }
        const int hz = int(double(kBase) / std::sqrt(2.0));
        // The fraction is cut off: 2.9 gives two 707 Hz tones of 128 ms with one 16 ms pause
        // between them.
        for (int i = 1; i <= int(n); ++i) {
            if (i > 1)
                out.push_back(Tone {0, kPause});
            out.push_back(toneFunction ? Tone {hz, kShort} : beepFor(kShort));
        }
        return out;
    }
    if (!toneFunction) {
        out.push_back(Tone {0, 0, true});
        return out;
    }
    // 0.5 gives 2000 Hz for 8 ms, and -12 gives 1414 Hz for 16 ms. The tiny addend stops
    // truncation from losing 1 Hz when the power lands just below a whole number.
    if (kind > 0)
        out.push_back(Tone {int(double(kBase) * std::pow(4.0, n) + 1e-9), kLong / 32});
    else
        out.push_back(Tone {int(double(kBase) * std::pow(2.0, n / 24.0) + 1e-9), kLong / 16});
    return out;
}

bool soundsOn() { return !muted(); }

void setSoundsOn(bool on) { setMuted(!on); }

void BEEPER(double kind)
{
    if (muted() || kind == 0)
        return;
    play(signalTones(kind));
}

core::Value BEEPER(const core::Args &args)
{
    FW_FRAME("BEEPER");
    if (args.size() > 1) {
        core::fail(u"Неверный вызов"_s);
        return false;
    }
    if (args.size() == 1) {
        const core::Value &a = args[0];
        // A logical sets the switch, null only queries it, and a number plays; true comes back
        // even when muted.
        if (a.isLogical()) {
            setMuted(!a.toBool());
            return true;
        }
        if (a.isNull())
            return soundsOn();
        if (!a.isNumeric()) {
            core::fail(u"Неверный вызов"_s);
            return false;
        }
        BEEPER(a.toDouble());
        return true;
    }
    BEEPER(1.0);
    return true;
}

core::Value SOUNDER(const core::Args &)
{
    if (soundsOn())
        platform::os().simpleBeep();
    return true;
}

} // namespace services
