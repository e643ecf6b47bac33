#ifndef TESSEL_TESTHOOKS_H
#define TESSEL_TESTHOOKS_H

class ApplicationFrame;

// Hooks for the end-to-end tests, built only into the test program and
// active only when their environment variables are set. Once the first
// window's drawing is on the screen:
//   TESSEL_TEST_SCREENSHOT=file.png  the screen under its drawing surface,
//                                    read back from the display, is saved;
//   TESSEL_TEST_SAVE_AS=name         the window saves its image as name;
//   TESSEL_TEST_CLOSE=1              the window is closed as by the user.
class TestHooks
{
public:
    static void Install(ApplicationFrame* frame);
};

#endif
