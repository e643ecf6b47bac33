#ifndef TESSEL_QUILHANDLER_H
#define TESSEL_QUILHANDLER_H

#include "QuilKERNEL_MANAGER.h"

#include <QString>
#include <QStringList>

class PixelBuffer;
class QuilKERNEL2D;

// The front end of the kernel filters: keeps the kernel library unpacked in the
// temporary directory, loads every kernel file below it, and filters images
// with a kernel named by its path below the kernel directory.
class QuilHandler : public QuilKERNEL_MANAGER
{
public:
    // Uses the application's temporary directory.
    QuilHandler();
    // Uses the given directory in its place.
    explicit QuilHandler(const QString& tempDir);
    ~QuilHandler() override;

    void LoadKernels(const QString& tempDir);
    // Unpacks the built-in library as "<tempDir>/.KERNELS"; false when nothing was put in place.
    static bool ExtractKernels(const QString& tempDir);
    void ScanDirectory(const QString& path);
    QStringList* GetKernalNames() { return &m_qsl_KernelNames; }
    // Why no kernels were loaded, for the user; empty when they were.
    QString GetLoadFailure() const { return m_qs_LoadFailure; }
    void ProcessImage(PixelBuffer* image, const QString& name);

private:
    bool ConvertToDsp(PixelBuffer* image);
    bool StartFilter(const QString& path, PixelBuffer* image);
    void ConvertFromDsp(PixelBuffer* image);
    void DeleteArrays();

    QStringList m_qsl_KernelNames;
    // The channels of one run, red, green and blue, as 8-bit planes: the
    // evaluator reads c / 255.0 and writes back the truncated channel, so the
    // doubles only exist tile by tile. Each set of three planes is one block of
    // the program's kept pixel storage, four bytes a pixel like a 32-bit image,
    // so that it trades places with image storage freed before and after: the
    // first run of a session pays no more fresh pages than the later ones. The
    // blocks go back after every run. A 32-bit image is read in place and needs
    // no source planes.
    unsigned char* m_p_Source = nullptr;
    unsigned char* m_p_Result = nullptr;
    QuilKERNEL2D* m_p_KernelRed = nullptr;
    QuilKERNEL2D* m_p_KernelGreen = nullptr;
    QuilKERNEL2D* m_p_KernelBlue = nullptr;
    int m_i_Width = 0;
    int m_i_Height = 0;
    QString m_qs_KernelDirectory;
    QString m_qs_LoadFailure;
    unsigned int m_i_KernelDirectoryLength = 0;
};

#endif
