/*
 * Wraps one QSettings INI file per store, plus one process-wide store that is built lazily under a
 * mutex. Reads turn whatever variant QSettings returns, typed or text, into integers, flags or
 * strings, and absent keys give 0, false or a null string. Writes go straight to QSettings and
 * reach disk only through synchronize.
 */
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QSettings>

#include <memory>
#include <mutex>

namespace {

std::mutex standardLock;
// The path set by useFileForStandard; when it is empty, the next build uses the user-scope
// location.
QString standardFile;
std::unique_ptr<UserDefaults> standardStore;

// The leading decimal number of a text, as Cocoa's integerValue reads it: blanks, then an
// optional sign, then digits; anything else ends it. Saturates instead of overflowing.
qint64 leadingInteger(const QString& text)
{
    // Worked through: "  -12ab" skips the blanks, takes the sign, reads 1 and 2, stops at 'a' and
    // gives -12; a text with no digits gives 0.
    int i = 0;
    const int n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    quint64 value = 0;
    // A negative result may reach one past INT64_MAX, because the magnitude of INT64_MIN is that
    // much larger.
    const quint64 limit = negative ? quint64(INT64_MAX) + 1 : quint64(INT64_MAX);
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        const quint64 digit = quint64(text[i].unicode() - '0');
        // Tests value*10+digit > limit without computing it, so it cannot overflow;
        // "99999999999999999999" stops here and gives INT64_MAX.
        if (value > (limit - digit) / 10) {
            value = limit;
            break;
        }
        value = value * 10 + digit;
    }
    if (negative)
        return value == quint64(INT64_MAX) + 1 ? INT64_MIN : -qint64(value);
    return qint64(value);
}

bool isTrueWord(const QString& text)
{
    // Trimmed and case-insensitive, so " YES " and "True" both match.
    const QString t = text.trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath)
    : m_settings(new QSettings(filePath, QSettings::IniFormat))
{
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standardUserDefaults()
{
    std::lock_guard<std::mutex> guard(standardLock);
    // Built on the first call; useFileForStandard empties it, so the next call builds a store over
    // the newly chosen file.
    if (!standardStore) {
        QString file = standardFile;
        if (file.isEmpty()) {
            // The user's own store of this application (~/.config/Sveltra/Sveltra.ini).
            QSettings where(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Sveltra"),
                            QStringLiteral("Sveltra"));
            // The QSettings is built only to learn the file name it would use for this
            // organization and application in user scope.
            file = where.fileName();
        }
        standardStore.reset(new UserDefaults(file));
    }
    return *standardStore;
}

void UserDefaults::useFileForStandard(const QString& filePath)
{
    std::lock_guard<std::mutex> guard(standardLock);
    standardFile = filePath;
    standardStore.reset();
}

QString UserDefaults::filePath() const
{
    return m_settings->fileName();
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    return m_settings->value(key);
}

bool UserDefaults::hasKey(const QString& key) const
{
    return m_settings->contains(key);
}

qint64 UserDefaults::integerValue(const QVariant& value)
{
    if (!value.isValid())
        return 0;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
        // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        return qint64(value.toDouble());
    default:
        break;
    }
    const QString text = value.toString();
    // Checked before the number, because "true" has no leading digits and would otherwise read as
    // 0.
    if (isTrueWord(text))
        return 1;
    return leadingInteger(text);
}

bool UserDefaults::boolValue(const QVariant& value)
{
    if (!value.isValid())
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    default:
        break;
    }
    // As Cocoa reads a text as a flag: blanks, signs and zeros skipped, then Y, T or 1 to 9.
    const QString text = value.toString();
    // Worked through: " -007" skips to '7' and gives true; "000" skips to the end and gives false;
    // "-0.5" stops at '.' and gives false.
    int i = 0;
    while (i < text.size() && (text[i].isSpace() || text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-') ||
                               text[i] == QLatin1Char('0')))
        ++i;
    if (i == text.size())
        return false;
    const QChar c = text[i];
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t') ||
           (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    return integerValue(objectForKey(key));
}

bool UserDefaults::boolForKey(const QString& key) const
{
    return boolValue(objectForKey(key));
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (!value.isValid())
        return QString();
    // Without this, toString would give "true" or "false" rather than the "1" or "0" that a flag
    // reads as.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

void UserDefaults::setInteger(const QString& key, qint64 value)
{
    m_settings->setValue(key, value);
}

void UserDefaults::setBool(const QString& key, bool value)
{
    m_settings->setValue(key, value);
}

void UserDefaults::setObject(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    m_settings->remove(key);
}

bool UserDefaults::synchronize()
{
    // QSettings writes the whole file under a new name and renames it into place, keeping the
    // old file's permissions; its status reports a file that could not be written or read.
    m_settings->sync();
    // sync itself returns nothing, so the outcome of the write and re-read is taken from the
    // status it leaves behind.
    return m_settings->status() == QSettings::NoError;
}
