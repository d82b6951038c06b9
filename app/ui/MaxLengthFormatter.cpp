/*
 * Judges a proposed text by length alone; cursor position and content play no part.
 */
#include "MaxLengthFormatter.h"

MaxLengthFormatter::MaxLengthFormatter(int maxLength, QObject* parent) : QValidator(parent), maxLength_(maxLength) {}

QValidator::State MaxLengthFormatter::validate(QString& input, int&) const
{
    return input.size() > maxLength_ ? Invalid : Acceptable;
}
