// The engine's progress object in the application: it counts the work the engine announces
// and reports, tells a target on the main thread whenever the whole percent grows, answers the
// engine's cancel question and carries the flatten question to the main thread.
//
// Threads: the engine calls fillBar, flattenEmbeddedObjects, size and update on the thread of
// the run; cancel, reset, timer and the readers are called on the main thread. The cancel flag,
// the percent and the fraction are atomic; the unit counts belong to the run's thread (and to
// reset between runs), the elapsed seconds to the main thread. The progress notification is
// queued to the main thread without waiting; the flatten question waits for its answer there
// (the main thread must be running its event loop). On the main thread both run at once.
#pragma once

#include "foundation/Progress.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <string>

class SVProgress : public svtrengine::Progress {
public:
    // The progress target's method (an invokable without arguments) is called on the main
    // thread; either may be null.
    SVProgress(QObject* progressTarget, const char* progressMethod);

    void fillBar() override;
    // With no flatten target: true (flatten). Otherwise the target's method (an invokable
    // returning bool, without arguments) answers on the main thread.
    bool flattenEmbeddedObjects(const std::wstring& name) override;
    void size(unsigned int units, bool flag) override;
    bool update(unsigned int units, bool flag) override;

    void setFlattenDlgSelector(QObject* target, const char* method);
    void reset();
    void cancel();
    int64_t elapsedSeconds() const;
    // The share of the work done, within [0, 1] however much was reported.
    double percentageComplete() const;
    // The whole percent done, within [0, 100].
    int64_t progress() const;
    // One more second elapsed.
    void timer();

    bool cancelled() const { return m_cancel.load(); }
    uint64_t totalUnits() const { return m_total; }
    uint64_t remainingUnits() const { return m_remaining; }

private:
    void notify();

    QPointer<QObject> m_progressTarget;
    QByteArray m_progressMethod;
    std::atomic<bool> m_cancel{false};
    std::atomic<int64_t> m_percent{0};
    std::atomic<double> m_fraction{0.0};
    int64_t m_elapsed = 0;
    uint64_t m_remaining = 0;
    uint64_t m_total = 0;
    QPointer<QObject> m_flattenTarget;
    QByteArray m_flattenMethod;
};
