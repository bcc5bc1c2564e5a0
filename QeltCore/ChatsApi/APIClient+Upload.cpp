/*
 * Sends one file as a POST and gives back the answer as JSON. Paths for chat and status media go
 * first to the runtime client if it can take uploads. Otherwise the multipart body is built off
 * the calling thread, posted from its file and deleted afterwards.
 */
#include "ChatsApi/APIClient+Upload.h"

#include "ChatsApi/MultipartFile.h"
#include "Support/Error.h"

namespace qelt {

namespace {

// Removes the body file however the upload ends.
struct BodyGuard {
    MultipartFile body;
    ~BodyGuard() { body.discard(); }
};

} // namespace

QCoro::Task<JSONValue> upload(APIClient& api, QString path, QString file, std::optional<QString> fileName,
                              std::optional<QString> mime, APIRequest::Progress progress,
                              std::optional<APIRequestSession> expectedSession, TaskContext ctx)
{
    // Fixed once, before the first await, so a change of sign-in during the upload cannot move the
    // request to another account.
    const APIRequestSession session =
        expectedSession ? *expectedSession : (ctx.session ? *ctx.session : api.requestSession());
    if (!api.isCurrent(session) || ctx.isCancelled())
        throw CancellationError();
    const TaskContext bound = ctx.binding(session);

    if (path == u"/chats/upload" || path == u"/statuses/upload") {
        if (const auto runtime = api.runtimeHooks071().value()) {
            // A runtime client that does not implement the uploader gives null here, and control
            // falls through to the multipart route.
            if (auto* uploader = dynamic_cast<RuntimeUploader071*>(runtime.get()))
                co_return co_await uploader->upload(path, file, fileName, mime, progress);
        }
    }

    const MultipartFile body = co_await MultipartFile::makeOffThread(QStringLiteral("file"), file, fileName, mime);
    // Lives in the coroutine frame across the await of the send, so the file exists while it is
    // being streamed and goes away even when the send throws.
    BodyGuard guard{body};
    APIRequest request(HTTPMethod::Post, path, {}, APIRequest::Body::file(body.bodyFile, body.contentType), true,
                       std::nullopt, 120, std::move(progress));
    const APIResponse response = co_await api.send(std::move(request), std::nullopt, std::nullopt, bound);
    co_return response.json();
}

} // namespace qelt
