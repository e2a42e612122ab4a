#pragma once

#include <QString>

struct _snd_pcm;

namespace platform {

// Tones through ALSA's default output: a sine of the given pitch, played
// whole before the call returns.
class AlsaTone
{
public:
    AlsaTone();
    ~AlsaTone();
    AlsaTone(const AlsaTone &) = delete;
    AlsaTone &operator=(const AlsaTone &) = delete;

    // False when there is no device to play on (problem() says why).
    bool play(int hz, int ms);
    bool available();
    QString problem() const { return m_problem; }
    bool told = false; // the missing device was reported

private:
    bool open();

    _snd_pcm *m_pcm = nullptr;
    bool m_tried = false;
    QString m_problem;
};

} // namespace platform
