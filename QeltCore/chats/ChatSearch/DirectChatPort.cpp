/*
 * Runs the look-up of a direct chat as a task and reports the outcome by signals. open starts a
 * coroutine that awaits find, then either emits failed, or emits found and calls show. The
 * coroutine holds its own copy of the links and a guarded pointer that tells it whether the port
 * still exists.
 */
#include "ChatSearch/DirectChatPort.h"

#include "CommunityKit/CommunityText.h"

#include <QtCore/QPointer>

#include <optional>

namespace qelt {

DirectChatPort::DirectChatPort(Links links, QObject* parent) : QObject(parent), m_links(std::move(links)) {}

DirectChatPort::~DirectChatPort() = default;

void DirectChatPort::open(QString userId, QString title)
{
    if (!m_links.find)
        return;
    QPointer<DirectChatPort> self(this);
    m_tasks.start([self, links = m_links, userId, title](CancelToken cancel) -> QCoro::Task<void> {
        std::optional<ChatRoute> route;
        std::optional<QString> failure;
        try {
            auto finding = links.find(userId, title);
            route = co_await std::move(finding);
        } catch (...) {
            // A cancellation leaves both route and failure unset, so the task ends below without a
            // signal.
            const std::exception_ptr error = std::current_exception();
            if (!CommunityText::isCancellation(error))
                failure = CommunityText::error(error);
        }
        if (cancel.isCancelled() || !self || (!route && !failure))
            co_return;
        if (failure) {
            Q_EMIT self->failed(*failure);
            co_return;
        }
        // The page may go with its pane here: what follows uses only the closure.
        Q_EMIT self->found();
        if (links.show)
            links.show(*route);
    });
}

} // namespace qelt
