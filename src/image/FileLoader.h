#ifndef TESSEL_FILELOADER_H
#define TESSEL_FILELOADER_H

#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>

#include "Pixel.h"

class QWidget;
class PixelBuffer;
class SafeFileSave;
class TesselFileWriter;
class FileLoaderOptions;
class FileDialogService;
struct FileDialogRequest;
struct FileDialogAnswer;
struct GifColorType;
struct _ExifContent;
struct _ExifEntry;

// The libjpeg state of the line reader; kept out of this header so that
// includers do not pull in the codec headers.
struct FileLoaderJpegState;

// Reads image files into PixelBuffers and writes them back; the format is
// chosen by the lower-cased extension. Made for one task, holds nothing
// between calls but the pointers given to it.
class FileLoader
{
public:
    FileLoader(QWidget* parent);
    ~FileLoader();

    // Format dispatch. LoadFile gives a new buffer (caller owns) or null;
    // SaveFile gives 0, or -1 when nothing usable was written.
    PixelBuffer* LoadFile(QString fileName, FileLoaderOptions* options = nullptr);
    int SaveFile(QString fileName, PixelBuffer* image, FileLoaderOptions* options = nullptr);
    static QString GetExtension(QString fileName);

    // Why the last LoadFile gave null, for the user.
    enum LoadFailure {
        LoadSucceeded,
        LoadFileMissing,
        LoadFileUnreadable, // the system's reason is kept
        LoadNotAFile,       // a directory, device or pipe
        LoadKindUnknown,    // an extension no reader takes
        LoadTooLarge,       // beyond the size limit, or no memory for it
        LoadTooManyScans,   // a JPEG whose scans would cost more than real files need
        LoadDamaged,        // a reader refused the contents
        LoadDocumentDamaged // a document without a readable image
    };
    LoadFailure GetLoadFailure() const { return m_e_LoadFailure; }
    QString GetLoadFailureText() const;
    // Why a save through this loader failed, for the user: the system's
    // reason where there is one. SaveFile starts it afresh.
    QString GetSaveFailureText() const { return m_qs_SaveFailure; }
    // Whether a failed save's file (an image or a document) took the name
    // nonetheless: only its sync to the disk failed, and the old file is gone.
    bool IsSaveInPlace() const { return m_b_SaveInPlace; }
    // Keeps the first reason of a save; an error number 0 stands for a
    // failure the system gave no reason for.
    void NoteSaveFailure(QString reason);
    void NoteSaveFailure(int errorNumber);

    // Readers: a new 32-bit buffer with zeroed selection, safety and
    // used-pixel masks, or null.
    PixelBuffer* LoadFileJpeg(QString fileName);
    PixelBuffer* LoadFilePng(QString fileName);
    PixelBuffer* LoadFileTif(QString fileName);
    PixelBuffer* LoadFileGif(QString fileName);
    PixelBuffer* LoadFileBmp(QString fileName);
    // Colours one row of a GIF's first image, width indices placed from
    // column left on; indices beyond the colour map leave their pixel alone.
    void SetGifLine(int y, unsigned char*& pixels, PixelBuffer* image, GifColorType* colours, int colourCount,
                    int left, int width);

    // Document raster entries: fills a buffer that already has the entry's
    // size and depth. -1 when the entry could not be read into it or its
    // picture has another size or depth (the buffer is then left alone),
    // else 0.
    int LoadFileTiff(QString fileName, PixelBuffer* image);
    // Whether an entry holds a picture of that size and depth: asked before
    // the buffer for it is made.
    static bool TiffEntryFits(QString fileName, int width, int height, int depth);

    // Writers: 0, or -1 when the file could not be written. The old file is
    // replaced only after the new one was written whole.
    int SaveFileJpeg(QString fileName, PixelBuffer* image);
    int SaveFilePng(QString fileName, PixelBuffer* image);
    int SaveFileTiff(QString fileName, PixelBuffer* image);
    // The same TIFF made in memory, for a document's entry: 0, or -1.
    int EncodeTiff(PixelBuffer* image, QByteArray& out);

    // JPEG line reader, shared with the thumbnails.
    int JpegSetFilenameForLoad(QString fileName, int& width, int& height);
    unsigned char* JpegReadLine();
    void JpegClose();
    // Every step-th sample of the row just read, as count pixels.
    void JpegLineToPixels(const unsigned char* line, Pixel* target, int count, int step);

    // Documents, thumbnails, EXIF.
    int SaveFileTessel(QString path, PixelBuffer* image, FileLoaderOptions* options);
    PixelBuffer* LoadFileTessel(QString path, FileLoaderOptions* options);
    int SaveIconFile(TesselFileWriter* writer, PixelBuffer* image);
    PixelBuffer* GetIconforFile(QString path);
    PixelBuffer* GetIconforJpegFile(QString path);
    PixelBuffer* GetIconforTifFile(QString path);
    PixelBuffer* GetIconforGifFile(QString path);
    PixelBuffer* GetIconforPngFile(QString path);
    int LoadExifData(QString path);
    static void ExifDataForeachContentFunction(_ExifContent* content, void* user);
    static void ExifContentForeachEntryFunction(_ExifEntry* entry, void* user);
    void AddExifData(QString name, QString value);

    // File dialog and file names.
    QString AskForFilename(bool load, QString suggested);
    QString GetImageFileDirectory();
    static QString GetPureName(QString path);
    static int MakeDirectory(QString path);

    // The dialog itself lives with the widgets; the program installs it at
    // start. Without one, AskForFilename answers as if dismissed. Gives the
    // service it replaces (for a ScopedSetting in tests).
    static FileDialogService* SetFileDialogService(FileDialogService* service);
    static FileDialogService* GetFileDialogService();

    // What the dialog is asked, and what becomes of its answer; kept apart
    // from the dialog so that the rules hold without a display.
    static FileDialogRequest MakeDialogRequest(bool load, QString suggested, QString lastDirectory,
                                               QString imageDirectory);
    static QString FinishDialog(bool load, const FileDialogAnswer& answer, QString& lastDirectory);
    static QString FilterForExtension(QString extension);
    static QString ExtensionForFilter(QString filter);

    // Sizes read from files are checked against these before anything is
    // allocated: at most 65535 a side and 2^28 pixels.
    static bool IsImageSizeAllowed(long long width, long long height);
    // The same check, without counting a refusal: for sizes that are only
    // looked at, such as a document's declarations before its readers run.
    static bool IsImageSizeWithinLimits(long long width, long long height);
    // The limit in words, for messages.
    static QString GetImageSizeLimitText();
    // What every reader hands out: a 32-bit image with zeroed selection,
    // safety and used-pixel masks; null when it cannot be made.
    static PixelBuffer* CreateImage(int width, int height);
    // The same with the pixels left uncleared, for readers that write every
    // row as it is decoded or give null: a header that claims a huge picture
    // then costs no memory before its data proves to be missing.
    static PixelBuffer* CreateImageForRows(int width, int height);
    // Row y of a 32-bit image as colour words, as the readers fill it.
    static Pixel* RowWords(PixelBuffer* image, int y);
    // Tells the picture's storage that count pixels from column x of row y
    // on (reaching into the rows below when count passes the row's end) are
    // about to be written: a picture its reader writes row after row, from
    // the top or from the bottom, then comes in huge pages as its rows reach
    // them (PixelPlane::WillWrite).
    static void WillFill(PixelBuffer* image, int x, int y, long long count);
    // Row y, told as about to be written whole, as colour words.
    static Pixel* RowToFill(PixelBuffer* image, int y);
    // Opens an image file for reading only when it is a regular file (a
    // FIFO or device named like a picture would block for good); a
    // descriptor or a stream, -1 or null otherwise.
    static int OpenImageFile(QString fileName);
    static FILE* OpenImageStream(QString fileName);

    int GetIconWidth() const { return m_i_IconWidth; }
    int GetIconHeight() const { return m_i_IconHeight; }
    QWidget* GetParent() const { return m_p_Parent; }

private:
    // Commits a written image, noting why it failed; 0 or -1.
    int CommitSave(SafeFileSave& save);
    // Writes through a temporary file that replaces the target only when the
    // writer (given the open stream, the image and its option) succeeded.
    int SaveThroughStream(QString fileName, PixelBuffer* image, int (*write)(FILE*, PixelBuffer*, int),
                          int option);
    int JpegQuality();
    void ReadTesselDocument(TesselFileWriter& writer, std::unique_ptr<PixelBuffer>& image,
                            FileLoaderOptions* options);

    PixelBuffer* LoadByExtension(QString fileName, FileLoaderOptions* options);
    LoadFailure FindLoadFailure(QString fileName, bool sizeRefused, bool scansRefused);

    QWidget* m_p_Parent;
    FileLoaderOptions* m_p_Options;
    LoadFailure m_e_LoadFailure;
    int m_i_LoadErrno;
    QString m_qs_SaveFailure;
    bool m_b_SaveInPlace = false;
    FILE* m_p_JpegFile;
    FileLoaderJpegState* m_p_Jpeg;
    unsigned char* m_p_JpegLine;
    int m_i_IconWidth;
    int m_i_IconHeight;
};

// The unsigned little-endian 32-bit value of four bytes, as an int.
int GetInt(void* bytes);

#endif
