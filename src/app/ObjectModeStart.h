#ifndef TESSEL_OBJECTMODESTART_H
#define TESSEL_OBJECTMODESTART_H

// A panel whose object mode starts when the main window's menu opens it.
class ObjectModeStart
{
public:
    virtual ~ObjectModeStart() {}
    // Makes the panel active, also when it was already visible.
    virtual void DoActivate() = 0;
};

#endif
