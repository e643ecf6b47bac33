#ifndef TESSEL_BASEDATA_H
#define TESSEL_BASEDATA_H

#include <QString>
#include <QStringList>

// The user's settings file: key=value lines, kept in memory in file order and
// written back whole when a value changed.
class BaseData
{
public:
    BaseData();
    explicit BaseData(QString fileName);

    // "." + name + ".rc", in $HOME when it is set, else relative.
    static QString CalculateFilename(QString name);

    int LoadFile(QString fileName);
    int SaveFile();

    bool GetValue(QString key, QString& value) const;
    bool GetValue(QString key, int& value) const;
    bool GetValue(QString key, double& value) const;
    bool GetValue(QString key, bool& value) const;

    int SetValue(QString key, QString value);
    int SetValue(QString key, int value);
    int SetValue(QString key, double value);
    int SetValue(QString key, bool value);

private:
    // The first line of key at or after from, or -1.
    int FindKey(const QString& key, int from = 0) const;

    QStringList m_qsl_Lines;
    QString m_qs_Filename;
    int m_i_Modified = 0;
};

#endif
