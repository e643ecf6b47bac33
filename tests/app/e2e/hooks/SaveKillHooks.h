#ifndef TESSEL_SAVEKILLHOOKS_H
#define TESSEL_SAVEKILLHOOKS_H

class ApplicationFrame;

// Hooks for the save kill end-to-end test, active only when their
// environment variables are set:
//   TESSEL_TEST_SAVE_LOG=file    each step a document save passes is
//       appended as "point <k> <step>" (k counts from 1; the steps are
//       SaveProgress's), and "saved ok|failed" at the end of the save;
//   TESSEL_TEST_SAVE_PAUSE=k     at point k the program logs "paused <k>"
//       and stops there until it is killed; "step:n" stops the n-th time a
//       save passes that step (autosaves on their worker thread too);
//   TESSEL_TEST_SAVE_RUN=saveas:<path> or snapshot   once the first window
//       is shown, its image becomes a pattern of TESSEL_TEST_SAVE_SIZE (W x H)
//       numbered TESSEL_TEST_SAVE_SEED (AutosaveHooks::Pattern) and the
//       window saves it as path or takes a snapshot of it.
class SaveKillHooks
{
public:
    static void Install(ApplicationFrame* frame);
};

#endif
