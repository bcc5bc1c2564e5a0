/*
 * Points five environment variables into a temporary directory while the object lives, saving
 * their former state first because the destructor has only that to restore from.
 */
#include "Harness/TempHome.h"

#include <QtCore/QDir>

namespace qelt::test {

namespace {
const char* const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
}

TempHome::TempHome()
{
    // A set flag goes beside each value, because qgetenv returns an empty array for an unset and
    // for an empty variable alike.
    for (const char* name : kVariables)
        m_saved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
    const QString root = m_dir.path();
    QDir().mkpath(root + QStringLiteral("/data"));
    QDir().mkpath(root + QStringLiteral("/config"));
    QDir().mkpath(root + QStringLiteral("/cache"));
    QDir().mkpath(root + QStringLiteral("/state"));
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_CACHE_HOME", cacheHome().toUtf8());
    qputenv("XDG_STATE_HOME", (root + QStringLiteral("/state")).toUtf8());
}

TempHome::~TempHome()
{
    // This body runs before m_dir is destroyed, so the variables stop naming the folder before it
    // is deleted.
    for (const auto& [name, saved] : m_saved) {
        if (saved.first)
            qputenv(name.constData(), saved.second);
        else
            qunsetenv(name.constData());
    }
}

QString TempHome::dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
QString TempHome::configHome() const { return m_dir.path() + QStringLiteral("/config"); }
QString TempHome::cacheHome() const { return m_dir.path() + QStringLiteral("/cache"); }

} // namespace qelt::test
