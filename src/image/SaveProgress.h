#ifndef TESSEL_SAVEPROGRESS_H
#define TESSEL_SAVEPROGRESS_H

#include <functional>

// The steps a document save passes, told to one observer (tests stop or
// kill a save there): "staged" (its gathering directory made), "opened"
// (its file made), "written" (each piece of the archive written), "synced"
// (the file on the disk, not yet named) and "passing" (named under its
// passing name, not yet over the target); a start's take-over of an ended
// run's work passes "moved" (a file under its new name on the disk, its old
// name not yet gone) and "copied" (a copy whole in its staging place, not
// yet named); a file given its name by a rename over a placeholder passes
// "placeholder" (the empty file made, not yet replaced). Saves may run on
// worker threads;
// the observer is set before any save runs.
class SaveProgress
{
public:
    using Observer = std::function<void(const char* step)>;
    static Observer SetObserver(Observer observer); // returns the one it replaces
    static void Pass(const char* step);
};

#endif
