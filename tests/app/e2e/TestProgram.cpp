// The program as the end-to-end tests run it: the same start as tessel, plus
// the hooks through which a test script takes screenshots, saves and closes
// (see hooks/). The shipped program carries none of them.
#include "ApplicationFrame.h"
#include "AutosaveHooks.h"
#include "ProgramEntry.h"
#include "SaveKillHooks.h"
#include "TestHooks.h"
#include "TestRequests.h"

int main(int argc, char** argv)
{
    return ProgramEntry::Run(argc, argv, [](ApplicationFrame* frame) {
        TestHooks::Install(frame);
        TestRequests::Install(frame);
        AutosaveHooks::Install(frame);
        SaveKillHooks::Install(frame);
    });
}
