/*
 * Looks up user texts in the application's translation context and fills printf-like placeholders.
 * formatString walks the format once, copying plain text and consuming one argument per recognised
 * placeholder in order. A placeholder it cannot fill is copied unchanged and leaves its argument
 * for the next one.
 */
#include "Localization.h"

#include <QCoreApplication>

#include <cstdio>

const char* const kLocalizationContext = "Sveltra";

QString localizedString(const char* english)
{
    // QCoreApplication::translate hands back the source text when no catalogue has it.
    return QCoreApplication::translate(kLocalizationContext, english);
}

namespace {

QString padded(const QString& text, int width, bool left, QChar fill)
{
    // Text already as wide as the width is returned whole, never cut.
    if (width <= text.size())
        return text;
    const QString pad(width - text.size(), fill);
    return left ? text + pad : pad + text;
}

} // namespace

QString formatString(const QString& format, const QVariantList& args)
{
    QString out;
    int next = 0;
    const int n = format.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = format[i];
        // A lone '%' at the end is copied as an ordinary character.
        if (c != QLatin1Char('%') || i + 1 == n) {
            out += c;
            continue;
        }
        if (format[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // %[flags][width][.precision][length]conversion
        int j = i + 1;
        bool left = false, zero = false, plus = false;
        for (; j < n; ++j) {
            const QChar f = format[j];
            if (f == QLatin1Char('-'))
                left = true;
            else if (f == QLatin1Char('0'))
                zero = true;
            else if (f == QLatin1Char('+'))
                plus = true;
            else
                break;
        }
        int width = 0;
        for (; j < n && format[j].isDigit(); ++j)
            width = qMin(width * 10 + format[j].digitValue(), 1000);
        int precision = -1;
        if (j < n && format[j] == QLatin1Char('.')) {
            precision = 0;
            for (++j; j < n && format[j].isDigit(); ++j)
                precision = qMin(precision * 10 + format[j].digitValue(), 100);
        }
        while (j < n && (format[j] == QLatin1Char('l') || format[j] == QLatin1Char('h') || format[j] == QLatin1Char('q')))
            ++j;
        // Out of text or out of arguments: the placeholder is copied as written and no argument is
        // used, so "%d of %d" with {3} gives "3 of %d".
        if (j == n || next >= args.size()) {
            out += format.mid(i, j - i + (j < n ? 1 : 0));
            i = j;
            continue;
        }
        const QChar conversion = format[j];
        const QVariant& arg = args[next];
        QString text;
        QChar fill = QLatin1Char(' ');
        bool known = true;
        if (conversion == QLatin1Char('@')) {
            text = arg.toString();
        } else if (conversion == QLatin1Char('d') || conversion == QLatin1Char('i')) {
            const qint64 v = arg.toLongLong();
            // Negating as unsigned gives the magnitude even for the most negative qint64. Zero
            // fill goes between sign and digits: "%05d" with -42 gives "-0042".
            const QString digits = QString::number(v < 0 ? -(quint64(v)) : quint64(v));
            const QString sign = v < 0 ? QStringLiteral("-") : (plus ? QStringLiteral("+") : QString());
            if (zero && !left && width > sign.size() + digits.size())
                text = sign + QString(width - sign.size() - digits.size(), QLatin1Char('0')) + digits;
            else
                text = sign + digits;
        } else if (conversion == QLatin1Char('f')) {
            const double v = arg.toDouble();
            text = QString::number(v, 'f', precision < 0 ? 6 : precision);
            if (plus && v >= 0)
                text.prepend(QLatin1Char('+'));
            if (zero && !left)
                fill = QLatin1Char('0');
            // A negative number keeps its '-' in front of the zeros: "%07.2f" with -3.5 gives
            // "-3.50", then "-003.50".
            if (fill == QLatin1Char('0') && width > text.size() && text.startsWith(QLatin1Char('-'))) {
                text = QLatin1Char('-') + padded(text.mid(1), width - 1, false, fill);
            }
        } else if (conversion == QLatin1Char('C') || conversion == QLatin1Char('c')) {
            // A QChar argument gives its code unit; any other argument is read as a number and
            // taken as a code point.
            const uint code = arg.typeId() == QMetaType::QChar ? arg.toChar().unicode() : arg.toUInt();
            const char32_t one = char32_t(code);
            text = QString::fromUcs4(&one, 1);
        } else {
            known = false;
        }
        // An unknown conversion letter is copied along with its flags and width, and its argument
        // stays for the next placeholder.
        if (!known) {
            out += format.mid(i, j - i + 1);
            i = j;
            continue;
        }
        out += padded(text, width, left, fill);
        ++next;
        i = j;
    }
    return out;
}
