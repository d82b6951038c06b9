/*
 * Validity is computed on each read from the two names. The name setters do not emit
 * validNewFilenameChanged, so setValidNewFilename must be called for a view to re-read it.
 */
#include "RenameModel.h"

bool RenameModel::validNewFilename() const
{
    if (oldFilename_.isNull() || oldFilename_ == newFilename_)
        return false;
    return !newFilename_.isEmpty();
}

void RenameModel::setOldFilename(const QString& value)
{
    oldFilename_ = value;
    emit oldFilenameChanged();
}

void RenameModel::setNewFilename(const QString& value)
{
    newFilename_ = value;
    emit newFilenameChanged();
}

void RenameModel::setValidNewFilename(bool)
{
    emit validNewFilenameChanged();
}
