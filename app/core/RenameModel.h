// The text of the main window's new-file-name field against the name it started from: a new
// name is worth taking only when there is an old one to differ from, and it is not empty.
// Observable like the other models; setValidNewFilename stores nothing and only announces.
#pragma once

#include <QObject>
#include <QString>

class RenameModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString oldFilename READ oldFilename WRITE setOldFilename NOTIFY oldFilenameChanged)
    Q_PROPERTY(QString newFilename READ newFilename WRITE setNewFilename NOTIFY newFilenameChanged)
    Q_PROPERTY(bool validNewFilename READ validNewFilename WRITE setValidNewFilename NOTIFY validNewFilenameChanged)

public:
    using QObject::QObject;

    QString oldFilename() const { return oldFilename_; }
    QString newFilename() const { return newFilename_; }
    // False without an old name (a null string), when the new one equals it or is empty.
    bool validNewFilename() const;

public slots:
    void setOldFilename(const QString& value);
    void setNewFilename(const QString& value);
    void setValidNewFilename(bool ignored);

signals:
    void oldFilenameChanged();
    void newFilenameChanged();
    void validNewFilenameChanged();

private:
    QString oldFilename_;
    QString newFilename_;
};
