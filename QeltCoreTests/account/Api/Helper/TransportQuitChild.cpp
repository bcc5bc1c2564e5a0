// A child process for the transport's quit test. An exchange that ends at once
// leaves the last copies of its transport's sessions to its release, and a reply of
// the same manager still waits for its deletion when the application is destroyed,
// as on a quit with an exchange in flight. It prints "quitting" just before the
// application goes and "quit" once it has gone.

#include "Api/HTTPTransport.h"

#include <QtCore/QCoreApplication>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

using namespace qelt;

QCoro::Task<void> exchange(HTTPTransport transport, APIRequest request, bool& ended)
{
    try {
        co_await transport.send(std::move(request));
    } catch (...) {
    }
    ended = true;
}

} // namespace

int main(int argc, char** argv)
{
    {
        QCoreApplication app(argc, argv);
        const QUrl base(QStringLiteral("http://127.0.0.1:9/api"));
        HTTPTransport transport = HTTPTransport::make(base);
        QNetworkAccessManager* manager = transport.session->manager();

        // Its address is refused before anything is sent, so it ends here, after the
        // last other copy of the transport has gone.
        bool ended = false;
        exchange(std::exchange(transport, HTTPTransport()), APIRequest(HTTPMethod::Get, QStringLiteral("/../up")),
                 ended);
        if (!ended) {
            std::fprintf(stderr, "the refused exchange did not end at once\n");
            return 2;
        }
        // An exchange in flight let go as the application quits: its reply, the
        // manager's child, waits for its deferred deletion.
        manager->get(QNetworkRequest(base))->deleteLater();
        std::printf("quitting\n");
        std::fflush(stdout);
    }
    std::printf("quit\n");
    return 0;
}
