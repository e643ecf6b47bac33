#ifndef TESSEL_TESTREQUESTS_H
#define TESSEL_TESTREQUESTS_H

class ApplicationFrame;

// A request channel for end-to-end tests that drive the test program with
// real input events, active only when TESSEL_TEST_REQUESTS names a
// directory. Once the first window's drawing is on the screen, the file
// "places" there lists the screen centres of its toolbar buttons
// ("button <n> <x> <y>", n from 0) and of its drawing surface
// ("view <x> <y>"). The program then watches for a file "request" and
// carries out its lines, removing it when done:
//   shot <file.png>   once the screen shows what the drawing surface paints,
//                     the screen under it is saved;
//   close             the window is closed without a question.
class TestRequests
{
public:
    static void Install(ApplicationFrame* frame);
};

#endif
