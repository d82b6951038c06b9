/*
 * Locates the shared sample corpus and writes INI files for the tests; a write that fails ends the
 * test program through qFatal, so no test goes on to read a half-written store.
 */
#include "AppTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace apptest {

QString corpusDir()
{
    QString dir = qEnvironmentVariable("SVTR_CORPUS");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("SVTR_SOURCE_DIR", QStringLiteral(".")) + QStringLiteral("/../shared/corpus");
    const QFileInfo info(dir);
    // canonicalFilePath resolves the ../, so every test sees one spelling of the folder.
    return info.isDir() ? info.canonicalFilePath() : QString();
}

void writeIni(const QString& path, const QStringList& lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    const QByteArray text = (QStringLiteral("[General]\n") + lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (f.write(text) != text.size() || !f.flush())
        qFatal("cannot write %s", qPrintable(path));
    f.close();
}

} // namespace apptest
