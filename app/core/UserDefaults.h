// The application's per-user key-value store, read the way the options were always read: a key
// that was never stored is told apart from one holding zero, and numbers, flags and texts are
// converted on reading, not on writing. QSettings keeps the values in an INI file; after a
// restart it hands every value back as text, so a flag stored as true comes back as "true",
// which must still read as the integer 1.
#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

class UserDefaults {
public:
    // A store kept in the given INI file (tests give a temporary one).
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process's store: the user's own, under the application's name, unless a file was
    // set with useFileForStandard before the first call.
    static UserDefaults& standardUserDefaults();
    static void useFileForStandard(const QString& filePath);

    QString filePath() const;

    // An invalid QVariant when the key was never stored.
    QVariant objectForKey(const QString& key) const;
    bool hasKey(const QString& key) const;
    // Numbers as numbers, flags as 0 or 1, texts by their leading decimal number (0 without
    // one), "true"/"YES" as 1; an absent key gives 0.
    qint64 integerForKey(const QString& key) const;
    // Non-zero numbers; texts starting with Y, y, T, t or a non-zero digit (after blanks,
    // signs and zeros); an absent key gives false.
    bool boolForKey(const QString& key) const;
    // Texts as they are, numbers and flags as their text; an absent key gives a null string.
    QString stringForKey(const QString& key) const;

    void setInteger(const QString& key, qint64 value);
    void setBool(const QString& key, bool value);
    void setObject(const QString& key, const QVariant& value);
    void removeObjectForKey(const QString& key);

    // Writes pending changes to the file and reads changes made by others. False when the file
    // could not be written or read.
    bool synchronize();

    // The conversions, also for values held elsewhere.
    static qint64 integerValue(const QVariant& value);
    static bool boolValue(const QVariant& value);

private:
    std::unique_ptr<QSettings> m_settings;
};
