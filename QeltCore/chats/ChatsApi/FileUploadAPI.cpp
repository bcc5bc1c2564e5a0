#include "ChatsApi/FileUploadAPI.h"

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

bool FileUploadAPI::isRuntimeRoute(const QString& path)
{
    return path == u"/chats/upload" || path == u"/statuses/upload";
}

QCoro::Task<JSONValue> FileUploadAPI::upload(QString path, QString file, std::optional<QString> fileName,
                                             std::optional<QString> mime, APIRequest::Progress progress,
                                             TaskContext ctx) const
{
    APIClient& api = m_api;
    const APIRequestSession session = api.sessionOf(ctx);
    const auto checkpoint = [&] { api.checkpoint(session, ctx); };
    checkpoint();
    const TaskContext bound = ctx.binding(session);

    if (isRuntimeRoute(path)) {
        if (const std::shared_ptr<RuntimeUploader071> runtime = api.runtimeHooks071().uploader()) {
            JSONValue answer = co_await runtime->upload(path, file, fileName, mime, std::move(progress), bound);
            checkpoint();
            co_return answer;
        }
    }

    JSONValue answer = co_await uploadWhole(path, file, fileName, mime, std::move(progress), bound);
    co_return answer;
}

QCoro::Task<JSONValue> FileUploadAPI::uploadWhole(QString path, QString file, std::optional<QString> fileName,
                                                  std::optional<QString> mime, APIRequest::Progress progress,
                                                  TaskContext ctx, std::optional<qint64> maxBytes) const
{
    APIClient& api = m_api;
    const APIRequestSession session = api.sessionOf(ctx);
    const TaskContext bound = ctx.binding(session);
    const MultipartFile body = co_await MultipartFile::makeOffThread(QStringLiteral("file"), file, fileName, mime, maxBytes);
    BodyGuard guard{body};
    api.checkpoint(session, ctx);
    APIRequest request(HTTPMethod::Post, path, {}, APIRequest::Body::file(body.bodyFile, body.contentType), true,
                       std::nullopt, 120, std::move(progress));
    const APIResponse response = co_await api.send(std::move(request), bound);
    co_return response.json();
}

} // namespace qelt
