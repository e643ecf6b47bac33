#include "IconLibraryMemoryData.h"

// Generated at build time from data/icons (see icons.cmake).
#include "IconLibraryMemoryData.inc"

const unsigned int IconLibraryMemoryDataSize = sizeof(IconLibraryMemoryData);
