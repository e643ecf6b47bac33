/*
 * Runs this same test program again as a child, with the failing-calls library preloaded so that
 * the named calls fail for one folder. Run starts from the parent's environment, adds the
 * library's settings and then the caller's extra variables, starts the child and waits for it.
 * Available tells whether CTest named the library at all.
 */
#include "FailingCallsChild.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace FailingCallsChild {

bool Available()
{
    return !qEnvironmentVariableIsEmpty("TESSEL_FAILING_CALLS");
}

int Run(const QString& filter, const QString& folder, const QString& calls, const QProcessEnvironment& extra,
        const QString& errorName)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The library path comes from the parent's own environment. Preloading puts it ahead of the
    // sanitizers' runtime, which is why the next setting is needed.
    environment.insert("LD_PRELOAD", qEnvironmentVariable("TESSEL_FAILING_CALLS"));
    // The sanitizers' library is then not the first in the process.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    // As the system resolves it: the library compares what it reads back.
    const QString resolved = QDir(folder).canonicalPath();
    // A folder that does not exist yet has no canonical path, so the name is passed as given.
    environment.insert("TESSEL_FAILING_IN", resolved.isEmpty() ? folder : resolved);
    environment.insert("TESSEL_FAILING_CALL", calls);
    if (!errorName.isEmpty())
        environment.insert("TESSEL_FAILING_ERRNO", errorName);
    // The extra variables come last, so any of them with the same key overrides a setting made
    // above.
    for (const QString& key : extra.keys())
        environment.insert(key, extra.value(key));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // /proc/self/exe resolves to this test binary, so the child is the same program, limited by
    // the filter to the named tests.
    child.start(QFile::symLinkTarget("/proc/self/exe"),
                {"--gtest_filter=" + filter, "--gtest_also_run_disabled_tests"});
    // Both a timeout and a crash give -1, which no normal exit code equals.
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

} // namespace FailingCallsChild
