/*
 * The global record stays null until the application object creates it.
 */
#include "ApplicationStorage.h"

ApplicationStorage* g_Application = nullptr;

ApplicationStorage::ApplicationStorage() = default;

QString ApplicationStorage::GetTempDir() const
{
    QString dir = m_qs_TempDirectory;
    // "/tmp//" gives "/tmp"; a path of slashes alone gives an empty string.
    while (!dir.isEmpty() && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}
