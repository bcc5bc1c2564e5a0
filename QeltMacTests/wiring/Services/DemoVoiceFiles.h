/*
 * Builds a media file service over its own network manager and disk cache, and registers it with
 * the container for exactly its own lifetime. The service asks the container's broker for access,
 * so the container has to outlive this object.
 */
#pragma once
// The media files the container's voice player downloads the demo's voice messages from,
// handed to the container while this lives.

#include "Media/MediaFileCache.h"
#include "MediaCache/MediaFileService.h"
#include "Services/AppServices.h"

#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>

#include <memory>

namespace qelt::test {

class DemoVoiceFiles {
public:
    DemoVoiceFiles(AppServices& services, const QString& serverBase, const QString& cacheHome)
        : m_services(services)
        , m_files(m_network, std::make_shared<MediaFileCache>(cacheHome + QStringLiteral("/media"), 1 << 24),
                  [s = &services] { return s->api().broker().loadAccess(); }, options(serverBase))
    {
        services.setVoiceMediaFiles(&m_files);
    }
    ~DemoVoiceFiles() { m_services.setVoiceMediaFiles(nullptr); }
    DemoVoiceFiles(const DemoVoiceFiles&) = delete;
    DemoVoiceFiles& operator=(const DemoVoiceFiles&) = delete;

private:
    static MediaFileService::Options options(const QString& serverBase)
    {
        MediaFileService::Options o;
        o.server = QUrl(serverBase).resolved(QUrl(QStringLiteral("/")));
        return o;
    }
    AppServices& m_services;
    // Declared before m_files, which takes it by reference, so it is built first and destroyed
    // last.
    QNetworkAccessManager m_network;
    MediaFileService m_files;
};

} // namespace qelt::test
