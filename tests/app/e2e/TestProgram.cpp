// The program as the end-to-end tests run it: the same start as tessel, plus
// the hooks through which a test script takes screenshots, saves and closes
// (see hooks/). The shipped program carries none of them.
#include "ApplicationFrame.h"
#include "AutosaveHooks.h"
#include "ProgramEntry.h"
#include "SaveKillHooks.h"
#include "StagingName.h"
#include "TestHooks.h"
#include "TestRequests.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    // TESSEL_TEST_MACHINE_ID: the run acts as the machine of that id
    // (empty: one without), from before its start looks at anything.
    if (const char* machine = std::getenv("TESSEL_TEST_MACHINE_ID"))
        StagingName::SetMachineId(QString::fromLatin1(machine));
    return ProgramEntry::Run(argc, argv, [](ApplicationFrame* frame) {
        TestHooks::Install(frame);
        TestRequests::Install(frame);
        AutosaveHooks::Install(frame);
        SaveKillHooks::Install(frame);
    });
}
