#ifndef TESSEL_NUMBERTEXT_H
#define TESSEL_NUMBERTEXT_H

#include <QByteArray>
#include <QString>

// Numbers in files and in the trace are always written and read in the C
// locale: Qt sets the process locale from the environment, and a comma
// decimal point would make settings and documents unreadable elsewhere.
class NumberText
{
public:
    // "%lf": fixed notation with six decimals, e.g. 2.500000.
    static QString FromDouble(double value);
    static QByteArray FromDoubleBytes(double value);
    // Like atoi: leading blanks, an optional sign, then the digits that follow;
    // anything else gives 0. Out-of-range values saturate instead of overflowing.
    static int ToInt(const QString& text);
    // ToInt held to [min, max]: a value from a document that sets a control
    // of that range.
    static int ToIntWithin(const QString& text, int min, int max);
    // As "%d" reads a field: leading blanks, an optional sign, then digits.
    // False when no number starts the text. Out-of-range values saturate;
    // end, when given, gets the index behind the digits.
    static bool ScanInt(const QString& text, int& value, int* end = nullptr);
    // As "%d%c" reading exactly one item: a number with nothing behind it.
    static bool ScanWholeInt(const QString& text, int& value);
    // Like atof in the C locale: the longest leading number, 0.0 when none.
    static double ToDouble(const QString& text);
};

#endif
