#pragma once
// Puts the whole process in a time zone while it lives, so that code which
// quietly reads the local zone shows it in a test.

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <ctime>

namespace qelt::test {

class ProcessZone {
public:
    explicit ProcessZone(const QByteArray& zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ProcessZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ProcessZone(const ProcessZone&) = delete;
    ProcessZone& operator=(const ProcessZone&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

} // namespace qelt::test
