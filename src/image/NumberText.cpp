/*
 * Converts numbers to and from text with std::to_chars, std::from_chars and a hand-written integer
 * scanner, none of which use the process locale, so the decimal point is '.'.
 */
#include "NumberText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>

QString NumberText::FromDouble(double value)
{
    return QString::fromLatin1(FromDoubleBytes(value));
}

QByteArray NumberText::FromDoubleBytes(double value)
{
    // 400 bytes hold any double in fixed notation with six decimals: the largest finite double has
    // 309 integer digits.
    char buffer[400];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (r.ec != std::errc())
        return QByteArray::number(value, 'f', 6);
    return QByteArray(buffer, int(r.ptr - buffer));
}

int NumberText::ToInt(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    char* end = nullptr;
    // strtoll saturates to the long long range, and the checks below narrow that to int; for
    // example "99999999999" gives INT_MAX.
    long long v = std::strtoll(bytes.constData(), &end, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

int NumberText::ToIntWithin(const QString& text, int min, int max) { return std::clamp(ToInt(text), min, max); }

bool NumberText::ScanInt(const QString& text, int& value, int* end)
{
    // By hand, so that a number too long for an int saturates instead of
    // being undefined.
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    const int digits = i;
    long long number = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i)
        number = std::min(number * 10 + (text[i].unicode() - u'0'), (long long)INT_MAX + 1);
    // A sign with no digits, such as "-x", is no number, and value is left untouched.
    if (i == digits)
        return false;
    value = (int)std::clamp(negative ? -number : number, (long long)INT_MIN, (long long)INT_MAX);
    if (end)
        *end = i;
    return true;
}

bool NumberText::ScanWholeInt(const QString& text, int& value)
{
    int end = 0;
    return ScanInt(text, value, &end) && end == text.size();
}

double NumberText::ToDouble(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end && std::isspace((unsigned char)*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = (*p == '-');
        ++p;
    }
    // from_chars takes no sign of its own, so a second sign is no number.
    if (p < end && (*p == '+' || *p == '-'))
        return 0.0;
    double value = 0.0;
    // The general format takes forms such as 1e5; a number out of range, such as 1e999, leaves
    // value unmodified at 0.0.
    std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument)
        return 0.0;
    return negative ? -value : value;
}
