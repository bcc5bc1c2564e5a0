/*
 * Warms up fontconfig and Qt's font list on a separate thread, in two steps: the second waits on a
 * promise until applicationMade() is called.
 */
#include "Shell/FontsAhead.h"

#include <QtGui/QFontDatabase>

#include <fontconfig/fontconfig.h>

namespace qelt {

FontsAhead::FontsAhead(std::function<void()> first)
{
    m_thread.reset(QThread::create([made = m_appMade.get_future().share(), first = std::move(first)] {
        FcInit();
        if (!made.get())
            return;
        QFontDatabase::families();
        if (first)
            first();
    }));
    m_thread->setObjectName(QStringLiteral("ru.soluvan.qelt.fonts"));
    m_thread->start();
}

FontsAhead::~FontsAhead()
{
    // Without an answer the thread would block on the future and wait() would never return.
    if (!m_told)
        m_appMade.set_value(false);
    m_thread->wait();
}

void FontsAhead::applicationMade()
{
    if (std::exchange(m_told, true))
        return;
    m_appMade.set_value(true);
}

} // namespace qelt
