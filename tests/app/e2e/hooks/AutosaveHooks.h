#ifndef TESSEL_AUTOSAVEHOOKS_H
#define TESSEL_AUTOSAVEHOOKS_H

#include <QString>

class ApplicationFrame;

// Hooks for the autosave end-to-end test, active only when their
// environment variables are set:
//   TESSEL_TEST_AUTOSAVE_LOG=file   each autosave's progress is appended as
//       a line: "started <n> <path>", "packing <n> <path>",
//       "finished <n> ok|failed <path>" (n counts from 1);
//   TESSEL_TEST_AUTOSAVE_LOOP=WxH   once the first window is shown, its image
//       becomes a W x H pattern and it autosaves again and again, the image
//       set to AutosaveHooks::Pattern(x, y, n) before save n;
//   TESSEL_TEST_AUTOSAVE_STEP=file  with the loop: each save waits until
//       the file exists and removes it;
//   TESSEL_TEST_AUTOSAVE_CLOCK=file  the autosave clock runs as many seconds
//       ahead of the real one as the file says (none, or no file: 0), so
//       that a test moves it on by minutes instead of waiting for them;
//   TESSEL_TEST_AUTOSAVE_PICK=name:n  when the autosave browser is shown,
//       the log gets "listed <name>" for each document it lists and
//       "cell <name> <x> <y>", the screen centre of the named one; a window
//       that then opens is compared with the pattern of save n, and the log
//       gets "opened <caption> matches <n>" or "opened <caption> differs ...".
class AutosaveHooks
{
public:
    static void Install(ApplicationFrame* frame);
    static unsigned int Pattern(int x, int y, int n);
    // The autosave browser's entries as it lists them now, a line each:
    // "<name> <x> <y>", the screen centre of its cell ("<name> none" for
    // one without a cell on the screen).
    static QString Cells(ApplicationFrame* frame);
};

#endif
