#ifndef TESSEL_NAMEDCONTROL_H
#define TESSEL_NAMEDCONTROL_H

#include <QObject>
#include <gtest/gtest.h>

// A panel's control found by its object name, as the scripts find them; a
// missing control fails the test that asked for it.
template <class Control> Control* Named(const QObject* panel, const char* name)
{
    Control* control = panel->findChild<Control*>(QString::fromLatin1(name));
    if (!control)
        ADD_FAILURE() << "no control named " << name;
    return control;
}

#endif
