#ifndef TESSEL_QUILKERNELMEMORYDATA_H
#define TESSEL_QUILKERNELMEMORYDATA_H

// The built-in kernel library: a gzip-compressed tar archive of ".KERNELS",
// generated and packed at build time.
extern const unsigned char g_uc_KernelMemoryData[];
extern const unsigned int g_ui_KernelMemoryDataLength;

#endif
