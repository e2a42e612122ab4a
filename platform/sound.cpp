#include "platform/sound.h"

#include <alsa/asoundlib.h>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform {

namespace {
constexpr unsigned kRate = 48000;

// The library's own complaints stay off the console; problem() tells why.
void quiet(const char *, int, const char *, int, const char *, ...) { }
} // namespace

AlsaTone::AlsaTone() = default;

AlsaTone::~AlsaTone()
{
    if (m_pcm)
        snd_pcm_close(m_pcm);
}

bool AlsaTone::open()
{
    if (m_tried)
        return m_pcm != nullptr;
    m_tried = true;
    snd_lib_error_set_handler(quiet);
    snd_pcm_t *pcm = nullptr;
    // Opened without waiting for a busy device, then played blocking.
    int rc = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) {
        m_problem = QString::fromLocal8Bit(snd_strerror(rc));
        return false;
    }
    snd_pcm_nonblock(pcm, 0);
    rc = snd_pcm_set_params(
        pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, 20000);
    if (rc < 0) {
        m_problem = QString::fromLocal8Bit(snd_strerror(rc));
        snd_pcm_close(pcm);
        return false;
    }
    m_pcm = pcm;
    return true;
}

bool AlsaTone::available() { return open(); }

bool AlsaTone::play(int hz, int ms)
{
    if (!open())
        return false;
    const std::size_t frames = std::size_t(kRate) * std::size_t(ms) / 1000;
    std::vector<short> samples(frames);
    const double step = 2.0 * M_PI * double(hz) / double(kRate);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = short(std::lround(12000.0 * std::sin(step * double(i))));
    snd_pcm_prepare(m_pcm);
    std::size_t done = 0;
    while (done < frames) {
        const snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, samples.data() + done, frames - done);
        if (n < 0) {
            if (snd_pcm_recover(m_pcm, int(n), 1) < 0) {
                m_problem = QString::fromLocal8Bit(snd_strerror(int(n)));
                return false;
            }
            continue;
        }
        done += std::size_t(n);
    }
    snd_pcm_drain(m_pcm);
    return true;
}

} // namespace platform
