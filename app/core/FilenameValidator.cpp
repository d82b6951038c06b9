/*
 * Accepts a path only when its extension matches "ppt" or "pptx" exactly, so "Deck.PPTX" is
 * refused; an empty path is refused first.
 */
#include "FilenameValidator.h"

#include "PathUtils.h"

FilenameValidator::FilenameValidator() : validExtensions_{QStringLiteral("ppt"), QStringLiteral("pptx")} {}

bool FilenameValidator::isValidExtension(const QString& extension) const
{
    return validExtensions_.contains(extension, Qt::CaseSensitive);
}

bool FilenameValidator::isValidPath(const QString& path) const
{
    return !path.isEmpty() && isValidExtension(paths::pathExtension(path));
}
