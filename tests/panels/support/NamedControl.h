#ifndef TESSEL_NAMEDCONTROL_H
#define TESSEL_NAMEDCONTROL_H

#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

// A panel's control found by its object name, as the end-to-end scripts find
// them. A name the panel does not carry (or a control of another class) fails
// the test at that line instead of handing a null pointer on.
template <class T>
T* Named(const QObject* panel, const QString& name)
{
    T* control = panel->findChild<T*>(name);
    if (!control)
        throw std::runtime_error("no control named " + name.toStdString() + " of the class asked for");
    return control;
}

template <class T>
T* Named(const QObject& panel, const QString& name)
{
    return Named<T>(&panel, name);
}

#endif
