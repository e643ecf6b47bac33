#ifndef TESSEL_ICONLIBRARYMEMORYDATA_H
#define TESSEL_ICONLIBRARYMEMORYDATA_H

// The built-in icon table, generated at build time from data/icons by the
// icon library's builder mode, and its length in bytes.
extern unsigned char IconLibraryMemoryData[];
extern const unsigned int IconLibraryMemoryDataSize;

#endif
