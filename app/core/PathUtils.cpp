/*
 * Works on strings alone: each operation first standardizes the path, then splits it at the last
 * slash or at the dot found by extensionDot. Only tilde expansion looks anything up, reading HOME
 * or the password database for a home folder.
 */
#include "PathUtils.h"

#include <QDir>
#include <QRegularExpression>

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace paths {

namespace {

// Repeated slashes made one and a trailing slash dropped (a lone "/" stays).
QString standardized(const QString& path)
{
    QString s = path;
    // "a//b///" becomes "a/b/" and then "a/b"; "//" becomes "/", which the loop keeps.
    s.replace(QRegularExpression(QStringLiteral("/{2,}")), QStringLiteral("/"));
    while (s.size() > 1 && s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

// Where the extension's dot is in the last component of a standardized path, or -1.
int extensionDot(const QString& s)
{
    const int slash = s.lastIndexOf(QLatin1Char('/'));
    const int dot = s.lastIndexOf(QLatin1Char('.'));
    // A dot that begins the name (".profile") or a name of dots only starts no extension.
    if (dot <= slash + 1 || dot == s.size() - 1)
        return -1;
    return dot;
}

QString homeOf(const QByteArray& user)
{
    // A lookup error, including an entry too large for this fixed buffer, or an unknown user
    // yields an empty string.
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwnam_r(user.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return QString();
    return QString::fromLocal8Bit(found->pw_dir);
}

} // namespace

QString homeDirectory()
{
    const QString home = QDir::homePath();
    if (!home.isEmpty())
        return home;
    // Reached only when HOME gives nothing: the real user's password entry is used, and "/" when
    // that lookup fails too.
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return QString::fromLocal8Bit(found->pw_dir);
    return QStringLiteral("/");
}

QString lastPathComponent(const QString& path)
{
    const QString s = standardized(path);
    if (s == QLatin1String("/"))
        return s;
    return s.mid(s.lastIndexOf(QLatin1Char('/')) + 1);
}

QString stringByDeletingLastPathComponent(const QString& path)
{
    const QString s = standardized(path);
    if (s == QLatin1String("/"))
        return s;
    const int slash = s.lastIndexOf(QLatin1Char('/'));
    // A bare name has no parent and yields an empty string.
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return s.left(slash);
}

QString stringByDeletingPathExtension(const QString& path)
{
    const QString s = standardized(path);
    const int dot = extensionDot(s);
    return dot < 0 ? s : s.left(dot);
}

QString pathExtension(const QString& path)
{
    const QString s = standardized(path);
    const int dot = extensionDot(s);
    return dot < 0 ? QString() : s.mid(dot + 1);
}

QString stringByExpandingTildeInPath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const int slash = path.indexOf(QLatin1Char('/'));
    // "~user/x" gives the user "user" and the rest "/x"; "~" and "~/x" give an empty user, which
    // means the current one.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    const QString home = user.isEmpty() ? homeDirectory() : homeOf(user.toLocal8Bit());
    if (home.isEmpty())
        return path; // an unknown user: the path stays as written
    // Standardizing also joins a home of "/" with "/x" into "/x" rather than "//x".
    return standardized(home + rest);
}

} // namespace paths
