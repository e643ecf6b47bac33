#ifndef TESSEL_FUZZSUPPORT_H
#define TESSEL_FUZZSUPPORT_H

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

class FileLoader;
class PixelBuffer;
class QApplication;

// What the harnesses share: the readers take file names, so each input is
// written to one reused file in a private directory of the process, which goes
// when the process ends.
namespace FuzzSupport {

// The file holding data, named with the given extension (".jpg" and so on).
QString WriteInput(const uint8_t* data, size_t size, const char* extension);
// A fresh, empty scratch directory of this process (the same path every time).
QString ScratchDirectory();
// The application object (offscreen), made once; the home directory is a
// private one, so nothing the harness does reaches the user's settings.
QApplication* Application();
// Ends the run loudly when a property a harness checks does not hold: the
// fuzzer keeps the input, the replay driver fails.
[[noreturn]] void Fail(const char* what);
// What every reader promises of a picture it hands out: valid, 32 bits deep,
// within the size limits, with selection, safety and used-pixel masks of its
// size. Every pixel is read once, so that a row left unwritten by a reader
// shows under a memory checker. A document's image carries only the masks it
// was saved with (a lost mask entry drops that mask): with allMasks false,
// the masks present must fit.
void CheckReaderImage(PixelBuffer* image, bool allMasks = true);
// The same for an image that must also fit in width x height.
void CheckImageWithin(PixelBuffer* image, int width, int height);
// Reads a picture twice with read (which checks what it hands out), storage
// that may hold earlier data filled differently each time
// (TwoFillRead::Differences): two pictures that differ, or a picture and a
// refusal, hold bytes the file never gave, and the run fails.
void ReadTwice(const std::function<PixelBuffer*()>& read);
// Tells the replay that judges an input beyond the run's limits the size of
// the picture a read decoded, where the harness hands out another (a
// thumbnail decodes its whole frame).
void TellPicture(int width, int height);
// The body of a reader's harness: the input as a file of that extension,
// read by the reader twice and checked.
int ReadImage(const uint8_t* data, size_t size, const char* extension, PixelBuffer* (FileLoader::*reader)(QString));
// A document read as the program opens it and as the file dialog shows its
// thumbnail, each twice, and checked.
int ReadDocument(const QString& path);
// The bytes as one gzip member, at the quickest level.
QByteArray Gzip(const uint8_t* data, size_t size);

} // namespace FuzzSupport

#endif
