// Texts shown to the user are looked up by their English wording in one catalogue context;
// a text without a translation shows the English wording itself. Formats use the placeholders
// the texts were written with: %@ (a text), %d (a whole number), %f (a number with a fraction),
// %C (one character), each with optional flags, width and precision (%02d, %1.2f), and %% for
// a percent sign.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

// The context of every catalogue entry of the application.
extern const char* const kLocalizationContext;

// The translation of an English text, or the text itself.
QString localizedString(const char* english);

// Fills the placeholders of `format` in order from `args`. A placeholder without an argument,
// or one this formatter does not know, is kept as written.
QString formatString(const QString& format, const QVariantList& args);
