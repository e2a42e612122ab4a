/*
 * Plays sine tones on the default ALSA device, with the library loaded at run time. play() opens
 * the device through open(), computes the whole tone in memory and writes it out blocking. The
 * device stays open between tones until the destructor closes it. Failures leave their reason in
 * m_problem.
 */
#include "platform/sound.h"
#include "platform/libraryload.h"

#include <QLibrary>

#include <alsa/asoundlib.h>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
constexpr unsigned kRate = 48000;

// The library's own complaints stay off the console; problem() tells why.
void quiet(const char *, int, const char *, int, const char *, ...) { }

// ALSA is loaded at the first tone, not at every start of the program.
struct Alsa {
    decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
    decltype(&snd_pcm_open) open = nullptr;
    decltype(&snd_pcm_close) close = nullptr;
    decltype(&snd_pcm_nonblock) nonblock = nullptr;
    decltype(&snd_pcm_set_params) setParams = nullptr;
    decltype(&snd_pcm_prepare) prepare = nullptr;
    decltype(&snd_pcm_writei) writei = nullptr;
    decltype(&snd_pcm_recover) recover = nullptr;
    decltype(&snd_pcm_drain) drain = nullptr;
    decltype(&snd_strerror) strerror = nullptr;
    QString problem; // why the library is not there; empty when it is

    Alsa()
    {
        // Version 2 selects libasound.so.2, which stays loaded when lib goes out of scope.
        QLibrary lib(u"asound"_s, 2);
        if (!lib.load()) {
            problem = u"Нет библиотеки звука ALSA: "_s + lib.errorString();
            return;
        }
        const auto bind = [&lib](auto &fn, const char *name) { return resolveInto(lib, fn, name); };
        // One missing function makes the whole library count as absent; open() then stops before
        // it calls through a null pointer.
        if (!(bind(setErrorHandler, "snd_lib_error_set_handler") && bind(open, "snd_pcm_open")
                && bind(close, "snd_pcm_close") && bind(nonblock, "snd_pcm_nonblock")
                && bind(setParams, "snd_pcm_set_params") && bind(prepare, "snd_pcm_prepare")
                && bind(writei, "snd_pcm_writei") && bind(recover, "snd_pcm_recover")
                && bind(drain, "snd_pcm_drain") && bind(strerror, "snd_strerror")))
            problem = u"Библиотека звука ALSA неполна: "_s + lib.errorString();
    }
};

const Alsa &alsa()
{
    static const Alsa a;
    return a;
}
} // namespace

AlsaTone::AlsaTone() = default;

AlsaTone::~AlsaTone()
{
    if (m_pcm)
        alsa().close(m_pcm);
}

bool AlsaTone::open()
{
    if (m_tried)
        return m_pcm != nullptr;
    // Set before the attempt, so a failure also counts: later calls return false at once and keep
    // the first reason.
    m_tried = true;
    const Alsa &a = alsa();
    if (!a.problem.isEmpty()) {
        m_problem = a.problem;
        return false;
    }
    // Has to come before the device is opened, since opening can already print messages.
    a.setErrorHandler(quiet);
    snd_pcm_t *pcm = nullptr;
    // Opened without waiting for a busy device, then played blocking.
    int rc = a.open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) {
        m_problem = QString::fromLocal8Bit(a.strerror(rc));
        return false;
    }
    // Back to blocking mode, so that writing waits for room in the buffer instead of failing when
    // it is full.
    a.nonblock(pcm, 0);
    // One channel, resampling allowed, and a latency of 20000 microseconds, which is 960 frames at
    // this rate.
    rc = a.setParams(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, 20000);
    if (rc < 0) {
        m_problem = QString::fromLocal8Bit(a.strerror(rc));
        a.close(pcm);
        return false;
    }
    // Stored only once the device is fully set up; the failure path above closes its local handle,
    // so the destructor cannot close it again.
    m_pcm = pcm;
    return true;
}

bool AlsaTone::available() { return open(); }

bool AlsaTone::play(int hz, int ms)
{
    if (!open())
        return false;
    // ms must not be negative. Multiplying before dividing keeps parts of a second: 128 ms give
    // 6144 frames.
    const std::size_t frames = std::size_t(kRate) * std::size_t(ms) / 1000;
    std::vector<short> samples(frames);
    // The phase advance per frame; at 1000 Hz one period takes 48 frames.
    const double step = 2.0 * M_PI * double(hz) / double(kRate);
    // The peak of 12000 stays well inside the range of a 16-bit sample.
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = short(std::lround(12000.0 * std::sin(step * double(i))));
    const Alsa &a = alsa();
    // Draining at the end of the previous tone stops the stream, and it must be prepared again
    // before it accepts frames.
    a.prepare(m_pcm);
    std::size_t done = 0;
    while (done < frames) {
        const snd_pcm_sframes_t n = a.writei(m_pcm, samples.data() + done, frames - done);
        if (n < 0) {
            // Recovery deals with an underrun or a suspended device; the loop then repeats the
            // write from the same frame.
            if (a.recover(m_pcm, int(n), 1) < 0) {
                m_problem = QString::fromLocal8Bit(a.strerror(int(n)));
                return false;
            }
            continue;
        }
        // A write may take fewer frames than offered, so the next one continues behind them.
        done += std::size_t(n);
    }
    // Waits until the queued frames have been played; returning earlier would let the next tone's
    // prepare cut this one off.
    a.drain(m_pcm);
    return true;
}

} // namespace platform
