// Silent mode: one presentation optimized without the main window or the progress window, on
// the main thread, with the current options but the output beside the input; the user hears
// only of failures and poor results, through alerts. The main window controller lends its path
// checks and questions (its window stays hidden).
#pragma once

#include <QObject>
#include <QString>

class MainWindowController;

class FastSilentOptimize : public QObject {
    Q_OBJECT
public:
    // How a silent run ended; also the program's exit status.
    enum Outcome {
        Completed = 0, // the run completed (whether or not the file could be made smaller)
        Stopped = 1,   // a check failed or the user declined: nothing ran
        Failed = 2,    // the run failed: unsupported, damaged, or the output equals the input
        Encrypted = 3,
        Signed = 4,
    };

    static Outcome silentFastOptimize(const QString& path, MainWindowController* controller);
    // The flatten question of this mode, put by the window registry of the run under way.
    static bool flattenEmbeddedObjectsWindow();
    // The object the run model's progress asks the flatten question of, on the main thread.
    static FastSilentOptimize* flattenTarget();

    Q_INVOKABLE bool flattenEmbeddedObjects() { return flattenEmbeddedObjectsWindow(); }

private:
    using QObject::QObject;
};
