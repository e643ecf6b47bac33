#ifndef TESSEL_TESTREQUESTS_H
#define TESSEL_TESTREQUESTS_H

class ApplicationFrame;

// A request channel for end-to-end tests that drive the test program with
// real input events, active only when TESSEL_TEST_REQUESTS names a
// directory. Once the first window's drawing is on the screen, the file
// "places" there lists the screen centres of its toolbar buttons
// ("button <n> <x> <y>", n from 0) and of its drawing surface
// ("view <x> <y>"), the surface's top-left corner ("corner <x> <y>") and
// the menu bar's titles ("menu <title> <x> <y>"). Every mouse event that
// reaches the surface is appended to the file "events" ("press|move|release
// <x> <y>", surface pixels), and every mouse release that reaches a control
// to the file "clicks" ("release <class> <label> <x> <y>", screen pixels; a
// tree row as "QTreeWidgetItem <a/b/c>", a tab as "QTabBar <text>"), and
// every Return or Enter to the file "keys" ("Return list" while a
// completer's list of names is shown, which takes it; otherwise "Return").
// The program then watches for a file "request" and carries out its lines,
// removing it when done:
//   shot <file.png>   once the screen shows what the drawing surface paints,
//                     the screen under it is saved;
//   save <file>       the window saves its image or document as the file;
//                     <file>.result then holds the result (0: saved);
//   status <file>     the status bar's operation text goes into the file;
//   told <file>       what the start told about its temporary directory,
//                     a text a line (none: an empty file);
//   places <file> <title>    the screen centres of the labelled controls of
//                     the window titled so ("<class> <label> <x> <y>",
//                     blanks in labels written as "_"; a line edit without
//                     text or tool tip by the label left of it), the rows
//                     of its trees that show ("QTreeWidgetItem <a/b/c> <x> <y>")
//                     and the tabs of its tab bars ("QTabBar <text> <x> <y>");
//   settings <file> <title>  the values its controls hold, shown or hidden;
//   window <file.png> <title>  the screen under that window;
//   texts <file> <title>  what that window says: its labels' texts, a line
//                     each, then its read-only panes' lines;
//                     for a window not on the screen, <file>.missing;
//   cells <file>      the autosave browser's entries and the screen
//                     centres of their cells (AutosaveHooks::Cells);
//   close             the window is closed without a question.
class TestRequests
{
public:
    static void Install(ApplicationFrame* frame);
};

#endif
