#pragma once

#include <QString>

#include <array>

namespace runtime {

// The progress estimator of the main object: turns the counts of a long
// operation into a percent and a remaining-time text, and publishes the
// percent only when it changed or 30 seconds after it was last shown.
class ProgressEstimator
{
public:
    static constexpr int kRing = 50; // kept samples
    static constexpr int kSampleGap = 20; // seconds between kept samples
    static constexpr int kRefresh = 30; // seconds between forced refreshes
    static constexpr int kShortest = 10; // shortest remaining time put into words

    // progressor_max: writing it starts a new estimate (0: none running).
    void setMax(double total);
    double max() const { return m_max; }
    // progressor_cur: writing a count of 0 or more takes a sample.
    void setCur(double count);
    double cur() const { return m_cur; }
    // progressor_pr: the percent to show, once; -1 until a new one.
    double takePercent();
    double percent() const { return m_pr; }
    // The percent last published (for a window that must show something).
    double lastPercent() const { return m_lastPercent; }
    // progressor_timetext: the remaining time in words, or empty text.
    QString timeText() const { return m_timeText; }
    // progressor_text and progressor_flag belong to the driver.
    QString text() const { return m_text; }
    void setText(const QString &t) { m_text = t; }
    double flag() const { return m_flag; }
    void setFlag(double f) { m_flag = f; }

private:
    struct Sample {
        qint64 time = 0; // 0: empty row
        double count = 0;
    };

    double m_max = 0;
    double m_cur = 0;
    double m_pr = -1;
    QString m_text;
    QString m_timeText;
    double m_flag = 0;
    int m_lastRow = 0; // ring row of the last kept sample, 0 none yet
    double m_lastPercent = 0; // last percent published
    qint64 m_lastRead = 0; // when the percent was last read
    qint64 m_lastEstimate = 0; // when the remaining time was last computed
    std::array<Sample, kRing> m_ring {};
};

} // namespace runtime
