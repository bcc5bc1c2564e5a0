#pragma once
// The four operations through which the story media pipeline reaches the server and the
// sign-in: whether a kept item may still be shown, the session in force, whether a
// session taken earlier still is, and the download. The context copies them once; a
// replaced set serves a pipeline without a server.

#include "Api/APIRequestSession.h"
#include "Api/TaskContext.h"
#include "Stories/StoryMediaTransport114.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qelt {

class APIClient;

struct StoryMediaPorts114 {
    using Variant = StoryMediaTransport114::Variant;
    using Admission = StoryMediaTransport114::Admission;

    // Returns when the server still lets this session show the item; throws otherwise.
    std::function<QCoro::Task<void>(QString path, QString storyID, Variant variant, APIRequestSession expectedSession,
                                    Admission admission, TaskContext ctx)>
        validate;
    // The session now in force; none while nobody is signed in.
    std::function<std::optional<APIRequestSession>()> capture;
    // Whether a session taken earlier is still the one in force; safe on any thread.
    std::function<bool(const APIRequestSession&)> current;
    // The full media or the thumbnail of one story.
    std::function<QCoro::Task<QByteArray>(QString path, QString storyID, Variant variant,
                                          APIRequestSession expectedSession, Admission admission, TaskContext ctx)>
        fetch;

    // Bound to `transport` for the server and to `api` for the session; `api` must
    // outlive every copy.
    static StoryMediaPorts114 over(APIClient& api, StoryMediaTransport114 transport);
};

} // namespace qelt
