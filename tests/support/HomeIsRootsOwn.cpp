// The tests run as root (as CI does), each in a home of its own making,
// which root takes for its own only where its entry in the password file
// names it: here the entry names HOME, as a user's names the home they
// start in. Without HOME it is the real entry. Tests of a home that is not
// root's own, or of HOME unset, name the entry themselves.
#include "TempDirectory.h"

#include <QFile>

#include <pwd.h>
#include <unistd.h>

namespace {

const bool s_b_HomeIsRootsOwn = [] {
    TempDirectory::SetPasswordHome([] {
        const QByteArray home = qgetenv("HOME");
        if (!home.isEmpty())
            return QFile::decodeName(home);
        const struct passwd* entry = getpwuid(geteuid());
        return entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QString();
    });
    return true;
}();

} // namespace
