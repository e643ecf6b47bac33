#ifndef TESSEL_PANELCONTROLS_H
#define TESSEL_PANELCONTROLS_H

#include <QString>

#include <utility>

// A panel's control made with the object name the tests and the end-to-end
// scripts find it by; the arguments go to the control's constructor.
template <class Control, class... Args>
Control* NewNamed(const char* name, Args&&... args)
{
    Control* control = new Control(std::forward<Args>(args)...);
    control->setObjectName(name);
    return control;
}

// A control made by other means, given its object name the same way.
template <class Control> Control* Named(Control* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

#endif
