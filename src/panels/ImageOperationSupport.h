#ifndef TESSEL_IMAGEOPERATIONSUPPORT_H
#define TESSEL_IMAGEOPERATIONSUPPORT_H

#include <QString>

class QWidget;

// What the panels that turn, scale, cut or extend the whole image share: the
// wait cursor around the operation, the width their fields are measured by,
// and telling the user that a result would exceed the size limits.
class ImageOperationSupport
{
public:
    // The wait cursor for the life of the object, taken down on every return.
    class WaitCursor
    {
    public:
        WaitCursor();
        ~WaitCursor();
        WaitCursor(const WaitCursor&) = delete;
        WaitCursor& operator=(const WaitCursor&) = delete;
    };

    // True when an image of this size may be made.
    static bool IsSizeAllowed(long long width, long long height);
    // A warning in the panel's window: the operation (what) was refused
    // because its result would be too large; the image stays as it was.
    static void ShowTooLarge(QWidget* panel, const QString& what);
};

#endif
