#ifndef TESSEL_ZOOMSTEPS_H
#define TESSEL_ZOOMSTEPS_H

// A panel that zooms the window's view one step at a time: the keys < and >
// and the toolbar of a main window reach it through this.
class ZoomSteps
{
public:
    virtual ~ZoomSteps() {}
    virtual void ZoomInOneStep() = 0;
    virtual void ZoomOutOneStep() = 0;
};

#endif
