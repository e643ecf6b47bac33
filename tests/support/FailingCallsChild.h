#ifndef TESSEL_FAILINGCALLSCHILD_H
#define TESSEL_FAILINGCALLSCHILD_H

#include <QProcessEnvironment>
#include <QString>

// The tests' failing calls (tests/image/preload) answer for a child of the
// test program as other file systems answer: the test runs this program
// again, with only the tests that match filter (the disabled ones too).
namespace FailingCallsChild {

// True when CTest named the library (TESSEL_FAILING_CALLS).
bool Available();
// The child with the calls named (a list separated by commas, as the
// library reads them) answering so for folder and what is under it, and
// with the variables of extra besides; errorName, when given, names the
// error of the failing calls. The child's exit code, or -1 when it did not
// end normally within two minutes.
int Run(const QString& filter, const QString& folder, const QString& calls,
        const QProcessEnvironment& extra = QProcessEnvironment(), const QString& errorName = QString());

} // namespace FailingCallsChild

#endif
