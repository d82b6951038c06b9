/*
 * Counts the engine's work units: size adds to both counts, update subtracts and advances a
 * fraction, and only a growing whole percent triggers notify, which queues the target's method on
 * the main thread. The fraction is stored as computed and clamped only when read. reset clears
 * everything except the targets between runs.
 */
#include "SVProgress.h"

#include "MainThread.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace {

double clampedFraction(double f)
{
    if (!(f > 0.0)) // also NaN
        return 0.0;
    return std::min(f, 1.0);
}

int64_t wholePercent(double fraction)
{
    return static_cast<int64_t>(100.0 * clampedFraction(fraction));
}

} // namespace

SVProgress::SVProgress(QObject* progressTarget, const char* progressMethod)
    : m_progressTarget(progressTarget), m_progressMethod(progressMethod ? progressMethod : "")
{
}

void SVProgress::notify()
{
    if (m_progressTarget.isNull() || m_progressMethod.isEmpty())
        return;
    // The queued call gets copies, so it never reads the members. The guarded pointer is checked
    // again when the call runs, since the target may be gone by then.
    QPointer<QObject> target = m_progressTarget;
    const QByteArray method = m_progressMethod;
    mainthread::runQueued([target, method] {
        if (!target.isNull())
            QMetaObject::invokeMethod(target.data(), method.constData(), Qt::DirectConnection);
    });
}

void SVProgress::fillBar()
{
    m_percent.store(100);
    notify();
}

bool SVProgress::flattenEmbeddedObjects(const std::wstring&)
{
    QPointer<QObject> target = m_flattenTarget;
    const QByteArray method = m_flattenMethod;
    if (target.isNull() || method.isEmpty())
        return true;
    // The answer stays true when the target has vanished or the call fails.
    bool answer = true;
    mainthread::runAndWait([&] {
        // The target may have gone while the question waited for the main thread.
        if (target.isNull())
            return;
        bool result = false;
        if (QMetaObject::invokeMethod(target.data(), method.constData(), Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, result)))
            answer = result;
    });
    return answer;
}

void SVProgress::size(unsigned int units, bool)
{
    m_remaining += units;
    m_total += units;
}

bool SVProgress::update(unsigned int units, bool)
{
    const uint64_t oldRemaining = m_remaining;
    m_remaining -= units; // more than announced wraps around, as counted work always did
    const double oldFraction = m_fraction.load();
    const int64_t oldPercent = wholePercent(oldFraction);
    int64_t newPercent;
    // All announced work done, or none announced at all (nothing to divide by): complete.
    if (oldRemaining == units || m_total == 0) {
        m_fraction.store(1.0);
        newPercent = 100;
    } else {
        // Otherwise the shares add up: with 10 announced and a fraction of 0.5, update(2) gives
        // 0.7, so the percent goes from 50 to 70 and grows by 20.
        const double fraction = oldFraction + static_cast<double>(units) / static_cast<double>(m_total);
        m_fraction.store(fraction);
        newPercent = wholePercent(fraction);
    }
    const int64_t diff = newPercent - oldPercent;
    if (diff > 0) {
        // The stored percent grows by the difference, capped at 100, so after fillBar it can stay
        // ahead of the fraction.
        m_percent.store(std::min<int64_t>(m_percent.load() + diff, 100));
        notify();
    }
    // Each update hands back the cancel flag set from the main thread.
    return m_cancel.load();
}

void SVProgress::setFlattenDlgSelector(QObject* target, const char* method)
{
    m_flattenTarget = target;
    m_flattenMethod = method ? QByteArray(method) : QByteArray();
}

void SVProgress::reset()
{
    m_percent.store(0);
    m_fraction.store(0.0);
    m_elapsed = 0;
    m_remaining = 0;
    m_total = 0;
    m_cancel.store(false);
}

void SVProgress::cancel()
{
    m_cancel.store(true);
}

int64_t SVProgress::elapsedSeconds() const
{
    return m_elapsed;
}

double SVProgress::percentageComplete() const
{
    return clampedFraction(m_fraction.load());
}

int64_t SVProgress::progress() const
{
    return std::clamp<int64_t>(m_percent.load(), 0, 100);
}

void SVProgress::timer()
{
    ++m_elapsed;
}
