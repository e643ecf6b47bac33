#ifndef TESSEL_QUILKERNEL2D_H
#define TESSEL_QUILKERNEL2D_H

#include "QuilKFactor.h"

#include <QString>
#include <memory>
#include <string_view>
#include <vector>

class QuilCACHE2D;
class QuilDSP2D;
class QuilKERNEL_MANAGER;

// One Quillwork kernel: weighted terms, each a product of factors, combined as
// a weighted sum, an order statistic (M record) or a rank count (R record).
class QuilKERNEL2D
{
public:
    struct Term
    {
        std::vector<std::unique_ptr<QuilKFactor>> factors;
        double weight = 0.0;
    };

    // Hostile files are refused beyond these sizes; the built-in library stays far below.
    static constexpr long long MaxFileSize = 1024 * 1024;
    static constexpr int MaxOffset = 65535;
    static constexpr size_t MaxSamples = 16384;
    static constexpr size_t MaxTerms = 16384;

    QuilKERNEL2D(const QString& fileName, QuilKERNEL_MANAGER* manager);
    ~QuilKERNEL2D();
    QuilKERNEL2D(const QuilKERNEL2D&) = delete;
    QuilKERNEL2D& operator=(const QuilKERNEL2D&) = delete;

    void load(const QString& fileName);
    // Reads kernel text from memory, as load does from a file.
    void parse(std::string_view text);
    void clear();
    void clean();
    void calcSel();

    QString getName() const { return name; }
    QString getFileName() const { return fileName; }

    void resolve();
    void clearCache();

    // The plain evaluation, kept exactly as the kernel language defines it.
    void filter(QuilDSP2D& source, QuilDSP2D& result, long long x, long long y);
    double getFilter(QuilDSP2D& source, long long x, long long y);
    double getConv(QuilDSP2D& source, long long x, long long y);
    double getMorph(QuilDSP2D& source, long long x, long long y);
    double getRank(QuilDSP2D& source, long long x, long long y);

    // Order statistics need a total order: NaN sorts above every number.
    static bool lessTotal(double a, double b)
    {
        if (a != a)
            return false;
        if (b != b)
            return true;
        return a < b;
    }

    bool isMorph() const { return morphMode; }
    bool isRank() const { return rankMode; }
    double getFraction() const { return fraction; }
    double getRankFactor() const { return rankFactor; }
    int getSelLow() const { return selLow; }
    int getSelHigh() const { return selHigh; }
    double getWeightLow() const { return weightLow; }
    double getWeightHigh() const { return weightHigh; }
    const std::vector<Term>& getTerms() const { return terms; }
    std::vector<Term>& getTerms() { return terms; }

private:
    double termValue(const Term& t, QuilDSP2D& source, long long x, long long y);

    bool morphMode = false;
    bool rankMode = false;
    double fraction = 0.0;
    double rankFactor = 0.0;
    int selLow = 0;
    int selHigh = 0;
    double weightLow = 0.0;
    double weightHigh = 0.0;
    std::vector<Term> terms;
    QString name;
    QString fileName;
    QuilKERNEL_MANAGER* manager;
    std::unique_ptr<QuilCACHE2D> cache;
};

#endif
