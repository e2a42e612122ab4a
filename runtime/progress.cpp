/*
 * Files timed counts in a ring and estimates speed from them. setMax clears everything, setCur
 * then samples, publishes a rounded percent and recomputes the remaining time, and takePercent
 * hands the percent out once. takePercent also stamps the read time, so reading paces the next
 * forced refresh in setCur.
 */
#include "runtime/progress.h"

#include "core/clock.h"
#include "core/numtext.h"

#include <cmath>

namespace runtime {

namespace {
qint64 nowSeconds() { return core::now().toSecsSinceEpoch(); }
} // namespace

void ProgressEstimator::setMax(double total)
{
    m_max = total;
    m_cur = -1;
    m_pr = -1;
    m_text.clear();
    m_timeText.clear();
    m_lastRow = 0;
    m_lastPercent = 0;
    m_lastRead = 0;
    m_lastEstimate = 0;
    m_ring.fill(Sample {});
}

void ProgressEstimator::setCur(double v)
{
    m_cur = v;
    if (v < 0 || m_max == 0)
        return;
    const qint64 t = nowSeconds();
    const bool first = m_lastRow == 0;
    // Rows count from 1 because 0 marks an empty ring. After row 50 comes 50 % 50 + 1 = 1, which
    // overwrites the oldest sample.
    int row = 1;
    if (first)
        m_ring.fill(Sample {});
    else
        row = m_lastRow % kRing + 1;
    if (first || t - m_ring[std::size_t(m_lastRow - 1)].time >= kSampleGap) {
        m_ring[std::size_t(row - 1)] = Sample {t, v};
        m_lastRow = row;
    }
    const double p = std::round(100.0 * v / m_max);
    const bool significant = first || p != m_lastPercent;
    if (significant || m_lastRead == 0 || t - m_lastRead >= kRefresh) {
        m_lastPercent = p;
        m_pr = p;
    }
    if (significant || m_lastEstimate == 0 || t - m_lastEstimate >= kRefresh) {
        m_lastEstimate = t;
        double sum = 0;
        int rates = 0;
        for (const Sample &s : m_ring) {
            // A sample from this same second would divide by zero. With maximum 100, count 40 and
            // one sample of 20 taken 20 seconds ago, the rate is 1 and 60 seconds remain.
            if (s.time == 0 || s.time == t)
                continue;
            sum += (v - s.count) / double(t - s.time);
            ++rates;
        }
        if (rates > 0 && sum != 0) {
            const double mean = sum / rates;
            const double remaining = std::round((m_max - v) / mean);
            const QString text =
                remaining >= kShortest ? core::ALLTSTRseconds(remaining) : QString();
            if (text != m_timeText) {
                m_timeText = text;
                m_lastPercent = p;
                m_pr = p;
            }
        }
    }
}

double ProgressEstimator::takePercent()
{
    const double value = m_pr;
    if (value >= 0) {
        m_lastRead = nowSeconds();
        m_pr = -1;
    }
    return value;
}

} // namespace runtime
