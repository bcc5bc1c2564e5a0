/*
 * Joins a subscriber's test and reaction into one directly connected slot, so react runs inside
 * send(), before it returns; an empty test lets every change through.
 */
#include "CommunityKit/CommunityBus.h"

namespace qelt {

QMetaObject::Connection CommunityBus::subscribe(QObject* context, Test test,
                                                std::function<void(const CommunityChange&)> react)
{
    return connect(
        this, &CommunityBus::changed, context,
        [test = std::move(test), react = std::move(react)](const CommunityChange& change) {
            if (!test || test(change))
                react(change);
        },
        Qt::DirectConnection);
}

} // namespace qelt
