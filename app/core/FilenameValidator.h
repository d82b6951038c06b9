// Which files the application takes in: presentations whose extension is exactly "ppt" or
// "pptx". Letter case counts ("P.PPT" is refused), as it always has for drops and open requests.
#pragma once

#include <QString>
#include <QStringList>

class FilenameValidator {
public:
    FilenameValidator();

    // "ppt", "pptx", in this order (also the open panel's file types).
    const QStringList& validExtensions() const { return validExtensions_; }
    bool isValidExtension(const QString& extension) const;
    // The extension of the path's last component (the text after its last ".") is valid.
    bool isValidPath(const QString& path) const;

private:
    QStringList validExtensions_;
};
