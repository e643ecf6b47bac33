/*
 * Parses a kernel's text into weighted terms and evaluates them at one pixel. load reads a capped
 * regular file and hands it to parse, which fills `terms` from the command letters. parse then
 * drops zero-weight terms outside morph mode and, in morph mode, works out the sorted positions to
 * pick from. Each term's value is its weight times the product of its factors at the pixel.
 * getFilter picks one of three combinations of those values (sum, fractional selection, or count
 * of rising maxima) and caches results for in-bounds pixels. resolve passes the manager to every
 * factor.
 */
#include "QuilKERNEL2D.h"

#include "QuilCACHE2D.h"
#include "QuilDSP2D.h"
#include "QuilKERNEL_MANAGER.h"

#include <QFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

// A character stream over the kernel text, with the reading rules of the
// kernel language. Numbers never depend on the process locale.
class KernelReader
{
public:
    // The reader keeps only a view, so the text must outlive it; reading starts at position 0.
    explicit KernelReader(std::string_view text) : s(text) {}

    static bool isSpace(char c)
    {
        // These six ASCII characters are a fixed set, so token boundaries do not change with the
        // process locale.
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    bool atEnd() const { return pos >= s.size(); }
    void skipSpace()
    {
        while (pos < s.size() && isSpace(s[pos]))
            ++pos;
    }
    // Requires a character at pos; parse calls it only after skipSpace and atEnd have ruled out
    // the end.
    char take() { return s[pos++]; }
    // A list ends where a line feed directly follows its last token, or at the end.
    bool listEnds() const { return pos >= s.size() || s[pos] == '\n'; }

    // Takes the longest run of non-space characters after any spaces: for "  ab cd" it returns
    // "ab" and leaves pos on the space before "cd". It is false only at the end of the text.
    bool token(std::string_view& out)
    {
        skipSpace();
        if (atEnd())
            return false;
        size_t b = pos;
        while (pos < s.size() && !isSpace(s[pos]))
            ++pos;
        out = s.substr(b, pos - b);
        return true;
    }

    // Sign, digits, fraction and exponent, as a formatted stream read takes them.
    bool number(double& out)
    {
        skipSpace();
        // b is kept to rewind when no digit is found. The sign is applied here and start skips it,
        // so from_chars sees only digits and never a leading '+'.
        size_t b = pos, p = pos;
        bool neg = false;
        if (p < s.size() && (s[p] == '+' || s[p] == '-'))
            neg = s[p++] == '-';
        size_t digits = 0;
        size_t start = p;
        while (p < s.size() && isDigit(s[p]))
            ++p, ++digits;
        if (p < s.size() && s[p] == '.') {
            ++p;
            while (p < s.size() && isDigit(s[p]))
                ++p, ++digits;
        }
        // Text such as "-", "." or "+." reads as no number and leaves pos where it was.
        if (digits == 0) {
            pos = b;
            return false;
        }
        // An exponent is taken only when a digit follows: "2e" reads as 2 with pos on the 'e',
        // while "2e-3" reads as 0.002.
        if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
            size_t q = p + 1;
            if (q < s.size() && (s[q] == '+' || s[q] == '-'))
                ++q;
            if (q < s.size() && isDigit(s[q])) {
                while (q < s.size() && isDigit(s[q]))
                    ++q;
                p = q;
            }
        }
        double v = 0.0;
        // For "-1.5e2" the span starts at '1', giving v = 150 and out = -150.
        auto r = std::from_chars(s.data() + start, s.data() + p, v, std::chars_format::general);
        pos = p;
        // pos has already moved past the span, so an exponent too large for a double fails here
        // after consuming its text.
        if (r.ec != std::errc() || r.ptr != s.data() + p)
            return false;
        out = neg ? -v : v;
        return true;
    }

    // An integer offset: sign and digits, within the offset range.
    bool offset(int& out)
    {
        skipSpace();
        size_t len = 0;
        // len counts the sign and digits that were read, so pos moves past them even when the
        // value fails.
        bool ok = integerPrefix(s.substr(pos), out, len);
        pos += len;
        return ok;
    }

    static bool integerPrefix(std::string_view t, int& out, size_t& len)
    {
        size_t p = 0;
        bool neg = false;
        if (p < t.size() && (t[p] == '+' || t[p] == '-'))
            neg = t[p++] == '-';
        size_t start = p;
        while (p < t.size() && isDigit(t[p]))
            ++p;
        // len includes a sign with no digits after it: "-x" gives len 1 and false.
        len = p;
        if (p == start)
            return false;
        long long v = 0;
        // The magnitude is checked after each digit, so no run of digits can overflow v.
        // -MaxOffset is accepted like +MaxOffset.
        for (size_t i = start; i < p; ++i) {
            v = v * 10 + (t[i] - '0');
            if (v > QuilKERNEL2D::MaxOffset)
                return false;
        }
        out = (int)(neg ? -v : v);
        return true;
    }
    static bool startsInteger(std::string_view t)
    {
        // True for "5", "-5" or "+0x", false for "-" or "a1". P lists use it to tell offsets from
        // factor names.
        size_t p = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
        return p < t.size() && isDigit(t[p]);
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    std::string_view s;
    size_t pos = 0;
};

QString toQString(std::string_view v)
{
    // Factor and kernel names are taken in the local 8-bit encoding.
    return QString::fromLocal8Bit(v.data(), (qsizetype)v.size());
}

} // namespace

// checkin receives `name` as it stands at construction, before any N line has been parsed into it.
QuilKERNEL2D::QuilKERNEL2D(const QString& fileName, QuilKERNEL_MANAGER* manager)
    : fileName(fileName), manager(manager), cache(new QuilCACHE2D)
{
    if (manager)
        manager->checkin(name, this);
}

QuilKERNEL2D::~QuilKERNEL2D() = default;

void QuilKERNEL2D::load(const QString& path)
{
    // Only regular files are read: a FIFO or device below the kernel tree must not block.
    struct stat st;
    // stat follows links, so a link to a regular file is read.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Read a piece at a time, to one piece past the cap: a kernel is a few
    // hundred bytes, and a buffer the size of the cap for each of the
    // library's files costs more than the reading.
    QByteArray bytes;
    char piece[16384];
    // The size test comes before each read, so at most one piece past MaxFileSize is held. A read
    // error (-1) or the end (0) also stops the loop.
    for (qint64 n; bytes.size() <= MaxFileSize && (n = f.read(piece, sizeof piece)) > 0;)
        bytes.append(piece, n);
    f.close();
    // A file of exactly MaxFileSize bytes is still parsed.
    if (bytes.size() > MaxFileSize) {
        fprintf(stderr, "Kernel file %s is larger than 1 MiB and is not loaded\n",
            QFile::encodeName(path).constData());
        return;
    }
    parse(std::string_view(bytes.constData(), (size_t)bytes.size()));
}

// Commands are N name, V weight offsets, K weight name offsets, P weight tokens, M fraction and R
// factor. Any failure stops the reading, and the terms already added stay.
void QuilKERNEL2D::parse(std::string_view text)
{
    clear();
    KernelReader in(text);
    size_t samples = 0;
    // Counts offsets against the cap; false ends the reading like an unreadable number.
    auto room = [&]() { return ++samples <= MaxSamples; };
    bool reading = true;
    while (reading) {
        in.skipSpace();
        if (in.atEnd())
            break;
        char c = in.take();
        switch (c) {
        case 'N': {
            std::string_view t;
            // An N at the very end of the text leaves the name empty.
            name = in.token(t) ? toQString(t) : QString();
            break;
        }
        case 'V':
        case 'K': {
            double w;
            if (!in.number(w)) {
                reading = false;
                break;
            }
            std::unique_ptr<QuilKFactor> f;
            if (c == 'K') {
                std::string_view t;
                if (!in.token(t)) {
                    reading = false;
                    break;
                }
                f.reset(new QuilKFactor(toQString(t)));
            } else {
                f.reset(new QuilKFactor);
            }
            // Offsets are read in pairs up to the line feed after the last token: "V 0.5 0 0 1
            // 0\n" gives one factor holding (0,0) and (1,0).
            while (reading && !in.listEnds()) {
                int dx, dy;
                if (!in.offset(dx) || !in.offset(dy) || !room())
                    reading = false;
                else
                    f->ins(dx, dy);
            }
            // A term that failed or came past MaxTerms is dropped, and nothing after it is read.
            if (!reading || terms.size() >= MaxTerms) {
                reading = false;
                break;
            }
            Term term;
            term.weight = w;
            term.factors.push_back(std::move(f));
            terms.push_back(std::move(term));
            break;
        }
        case 'P': {
            double w;
            if (!in.number(w)) {
                reading = false;
                break;
            }
            Term term;
            term.weight = w;
            auto current = std::make_unique<QuilKFactor>();
            std::string_view t;
            // In "P 2 0 0 blur 1 0\n" an unnamed factor gets (0,0) and a factor "blur" gets (1,0),
            // both in one term of weight 2.
            while (reading && !in.listEnds() && in.token(t)) {
                int dx = 0, dy = 0;
                size_t len;
                if (KernelReader::startsInteger(t)) {
                    if (!KernelReader::integerPrefix(t, dx, len)) {
                        reading = false; // out of range
                        break;
                    }
                    std::string_view u;
                    if (!in.token(u))
                        break;
                    if (KernelReader::startsInteger(u)) {
                        if (!KernelReader::integerPrefix(u, dy, len) || !room()) {
                            reading = false;
                            break;
                        }
                        current->ins(dx, dy);
                    }
                } else {
                    // A factor without offsets is dropped: in "P 1 a b 0 0" factor a is discarded
                    // and b gets (0,0).
                    if (current->size() > 0)
                        term.factors.push_back(std::move(current));
                    current = std::make_unique<QuilKFactor>(toQString(t));
                }
            }
            if (!reading || terms.size() >= MaxTerms) {
                reading = false;
                break;
            }
            if (current->size() > 0)
                term.factors.push_back(std::move(current));
            terms.push_back(std::move(term));
            break;
        }
        case 'M':
        case 'R': {
            // The last M or R sets the mode, and its number goes to fraction or rankFactor.
            morphMode = c == 'M';
            rankMode = c == 'R';
            double v;
            if (!in.number(v)) {
                reading = false;
                break;
            }
            (c == 'M' ? fraction : rankFactor) = v;
            break;
        }
        default:
            break; // free text is passed over one character at a time
        }
    }
    // In morph mode a zero-weight term still adds the value 0 to the selection, so it is kept.
    clean();
    if (morphMode)
        calcSel();
}

void QuilKERNEL2D::clear()
{
    terms.clear();
    morphMode = false;
    fraction = 0.0;
    selLow = selHigh = 0;
    weightLow = weightHigh = 0.0;
}

void QuilKERNEL2D::clean()
{
    if (morphMode)
        return;
    terms.erase(std::remove_if(terms.begin(), terms.end(), [](const Term& t) { return t.weight == 0.0; }),
        terms.end());
}

void QuilKERNEL2D::calcSel()
{
    long long n = 0;
    for (const Term& t : terms)
        if (!t.factors.empty())
            ++n;
    // A fraction outside 0..1 (or not a number) would select outside the sorted
    // values; it is held to the nearest end instead.
    double f = fraction;
    if (!(f >= 0.0))
        f = 0.0;
    if (f > 1.0)
        f = 1.0;
    // With n = 5 and f = 0.5, pos = 3 is whole, so index 2 is taken alone. With f = 0.3, pos = 2.2
    // gives k = 2, indices 1 and 2, and weights 0.8 and 0.2.
    double pos = (double)(n > 0 ? n - 1 : 0) * f + 1.0;
    long long k = (long long)pos;
    if (pos == (double)k) {
        selLow = (int)(k - 1);
        weightLow = 1.0;
        selHigh = (int)k;
        weightHigh = 0.0;
    } else {
        selLow = (int)(k - 1);
        selHigh = (int)k;
        weightLow = (1.0 - pos) + (double)k;
        weightHigh = 1.0 - weightLow;
    }
    // With n = 1, pos = 1 sets selHigh to 1, which is clamped back to 0. With n = 0 both indices
    // become 0.
    int last = (int)std::max<long long>(n - 1, 0);
    selLow = std::clamp(selLow, 0, last);
    selHigh = std::clamp(selHigh, 0, last);
}

void QuilKERNEL2D::resolve()
{
    for (Term& t : terms)
        for (auto& f : t.factors)
            f->res(manager);
}

void QuilKERNEL2D::clearCache()
{
    cache->clear();
}

void QuilKERNEL2D::filter(QuilDSP2D& source, QuilDSP2D& result, long long x, long long y)
{
    result.set(x, y, getFilter(source, x, y));
}

double QuilKERNEL2D::getFilter(QuilDSP2D& source, long long x, long long y)
{
    // Pixels outside the source are still computed but get no index, so they are never cached.
    bool inside = x >= 0 && y >= 0 && x < (long long)source.getWidth() && y < (long long)source.getHeight();
    long index = inside ? (long)(x + y * (long long)source.getWidth()) : -1;
    double v;
    if (inside && cache->get(source, index, v))
        return v;
    // Morph is tested first, then rank; convolution is the default.
    if (morphMode)
        v = getMorph(source, x, y);
    else if (rankMode)
        v = getRank(source, x, y);
    else
        v = getConv(source, x, y);
    if (inside)
        cache->set(source, index, v);
    return v;
}

double QuilKERNEL2D::termValue(const Term& t, QuilDSP2D& source, long long x, long long y)
{
    // For weight 2 and factor values 0.5 and 3, the term is 2 × 0.5 × 3 = 3.
    double v = t.weight;
    for (const auto& f : t.factors)
        v *= f->get(source, x, y);
    return v;
}

double QuilKERNEL2D::getConv(QuilDSP2D& source, long long x, long long y)
{
    double sum = 0.0;
    // Terms without factors count in no mode. Only a P line yields such a term, since V and K
    // always add one factor.
    for (const Term& t : terms)
        if (!t.factors.empty())
            sum += termValue(t, source, x, y);
    return sum;
}

double QuilKERNEL2D::getMorph(QuilDSP2D& source, long long x, long long y)
{
    std::vector<double> values;
    for (const Term& t : terms)
        if (!t.factors.empty())
            values.push_back(termValue(t, source, x, y));
    if (values.empty())
        return 0.0;
    // A fraction of exactly 1 or 0 takes the maximum or minimum without sorting. Other values use
    // the indices calcSel clamped.
    if (fraction == 1.0) {
        double m = values[0];
        for (double v : values)
            if (v > m)
                m = v;
        return m;
    }
    if (fraction == 0.0) {
        double m = values[0];
        for (double v : values)
            if (v < m)
                m = v;
        return m;
    }
    std::sort(values.begin(), values.end(), lessTotal);
    // With a zero upper weight only values[selLow] is used, so an infinite values[selHigh] cannot
    // turn the result into NaN through inf × 0.
    if (weightHigh == 0.0)
        return values[selLow];
    return values[selLow] * weightLow + values[selHigh] * weightHigh;
}

double QuilKERNEL2D::getRank(QuilDSP2D& source, long long x, long long y)
{
    // Counts how often a term value exceeds every earlier one: values 2, 1, 3, 5 give c = 2 and
    // return 2 × rankFactor. With no terms it returns 0.
    bool first = true;
    double m = 0.0;
    int c = 0;
    for (const Term& t : terms) {
        if (t.factors.empty())
            continue;
        double v = termValue(t, source, x, y);
        if (first) {
            m = v;
            first = false;
        }
        if (v > m) {
            ++c;
            m = v;
        }
    }
    if (first)
        return 0.0;
    return (double)c * rankFactor;
}
