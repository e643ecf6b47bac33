/*
 * Hands the command line to ProgramEntry::Run and returns its exit code.
 */
#include "ProgramEntry.h"

int main(int argc, char** argv)
{
    return ProgramEntry::Run(argc, argv);
}
