// Path operations as the application's file handling expects them (Cocoa's meaning):
//   lastPathComponent("/tmp/deck.pptx") = "deck.pptx", of "/tmp/" = "tmp", of "/" = "/"
//   stringByDeletingLastPathComponent("/tmp/deck.pptx") = "/tmp", of "/deck.pptx" = "/",
//     of "deck.pptx" = ""
//   stringByDeletingPathExtension("a.b.pptx") = "a.b"; a name's leading dot starts no extension
//   stringByExpandingTildeInPath("~/x") = home + "/x", "~user/x" = that user's home + "/x"
// Trailing slashes (but a lone "/") are ignored, repeated slashes count as one.
#pragma once

#include <QString>

namespace paths {

QString lastPathComponent(const QString& path);
QString stringByDeletingLastPathComponent(const QString& path);
QString stringByDeletingPathExtension(const QString& path);
// The extension without its dot; empty when there is none.
QString pathExtension(const QString& path);
QString stringByExpandingTildeInPath(const QString& path);
// The user's home folder (HOME, else the password database).
QString homeDirectory();

} // namespace paths
