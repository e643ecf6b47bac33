// The control file of a document, read pair by pair; every other structure
// is skipped, as the readers of unknown sections do.
#include "FuzzSupport.h"
#include "TesselControlFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString path = FuzzSupport::WriteInput(data, size, "");
    TesselControlFile control;
    if (control.LoadFile(path) != 0)
        return 0;
    QString key, value;
    bool isStart = false, isEnd = false;
    int starts = 0;
    qsizetype pairs = 0;
    while (control.GetValue(key, value, isStart, isEnd) == 0) {
        if (++pairs > control.GetLines().size())
            FuzzSupport::Fail("the control file gave more pairs than it has lines");
        if (isStart && (++starts & 1))
            control.SkipStructure();
    }
    return 0;
}
