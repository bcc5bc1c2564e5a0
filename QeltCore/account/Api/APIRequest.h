#pragma once
// One REST call as a store describes it; the transport interprets it.

#include "Api/HTTPMethod.h"
#include "Values/JSONValue.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <variant>

namespace qelt {

struct APIRequest {
    struct Body {
        struct JSON {
            JSONValue value;
            friend bool operator==(const JSON&, const JSON&) = default;
        };
        struct Data {
            QByteArray bytes;
            QString contentType;
            friend bool operator==(const Data&, const Data&) = default;
        };
        // A local file, streamed from disk; the only body that reports upload progress.
        struct File {
            QString path;
            QString contentType;
            friend bool operator==(const File&, const File&) = default;
        };
        struct None {
            friend bool operator==(const None&, const None&) = default;
        };

        std::variant<JSON, Data, File, None> value = None{};

        static Body json(JSONValue value) { return {JSON{std::move(value)}}; }
        static Body data(QByteArray bytes, QString contentType) { return {Data{std::move(bytes), std::move(contentType)}}; }
        static Body file(QString path, QString contentType) { return {File{std::move(path), std::move(contentType)}}; }
        static Body none() { return {None{}}; }

        template<typename Case> const Case* as() const { return std::get_if<Case>(&value); }
        friend bool operator==(const Body&, const Body&) = default;
    };

    // (bytes sent so far, bytes expected in total); may be called from any thread.
    using Progress = std::function<void(qint64 sent, qint64 expected)>;

    // What the transport does differently for this request.
    struct Options {
        // Sends "Cache-Control: no-store".
        bool noStore = false;
        // Answers a redirect as it is instead of following it.
        bool refuseRedirects = false;
        friend bool operator==(const Options&, const Options&) = default;
    };

    APIRequest() = default;
    // Method and path, then every other field in field order, stored unchanged;
    // the defaults are the values callers usually pass.
    APIRequest(HTTPMethod method, QString path, QMap<QString, QString> query = {}, Body body = Body::none(),
               bool authorized = true, std::optional<qint64> runtimeUploadBuild = std::nullopt, double timeout = 20,
               Progress onProgress = {})
        : method(method), path(std::move(path)), query(std::move(query)), body(std::move(body)),
          authorized(authorized), runtimeUploadBuild(runtimeUploadBuild), timeout(timeout),
          onProgress(std::move(onProgress))
    {
    }

    HTTPMethod method = HTTPMethod::Get;
    // Below the API base address, normally with a leading "/"; never a query.
    // Build paths holding ids with APIPath::join so an id stays one segment.
    QString path;
    // Sent sorted by name; empty means no query.
    QMap<QString, QString> query;
    Body body;
    bool authorized = true;
    // The build that marks the creation of a runtime upload (platform and build
    // headers on an authorised POST); absent for every other request.
    std::optional<qint64> runtimeUploadBuild;
    double timeout = 20; // seconds
    Progress onProgress; // empty when absent; only honoured for file bodies
    Options options;
};

} // namespace qelt
