// The settings store: whatever the file holds, a value set for a key it names
// is the value read back, before and after the file is written and read again.
#include "BaseData.h"
#include "FuzzSupport.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString path = FuzzSupport::WriteInput(data, size, ".rc");
    BaseData store(path);
    // The keys the file names: the text before the first "=" of a line.
    QSet<QString> keys;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), (qsizetype)size);
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        qsizetype eq = line.indexOf(QLatin1Char('='));
        QString key = line.left(eq);
        bool plain = eq > 0 && keys.size() < 16;
        for (QChar c : key)
            plain = plain && c.unicode() >= 0x20 && c != QChar::ReplacementCharacter;
        if (plain)
            keys.insert(key);
    }
    int number = 0;
    for (const QString& key : keys) {
        QString value;
        store.GetValue(key, value);
        store.SetValue(key, ++number);
        int back = -1;
        if (!store.GetValue(key, back) || back != number)
            FuzzSupport::Fail("a value set is not the value read back");
    }
    store.SetValue(QStringLiteral("FuzzNew"), QStringLiteral("x\ny"));
    if (store.SaveFile() != 1)
        FuzzSupport::Fail("the settings could not be written");
    BaseData again(path);
    number = 0;
    for (const QString& key : keys) {
        int back = -1;
        if (!again.GetValue(key, back) || back != ++number)
            FuzzSupport::Fail("a value set is not read back from the file");
    }
    QString value;
    if (!again.GetValue(QStringLiteral("FuzzNew"), value) || value != QLatin1String("x y"))
        FuzzSupport::Fail("a new key is not read back from the file");
    return 0;
}
