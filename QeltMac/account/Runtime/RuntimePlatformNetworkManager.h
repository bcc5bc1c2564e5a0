#pragma once
// The network manager of the application's API session. It relabels the core's
// runtime reports on their way out (MacRuntimePlatform071) and sends those itself:
// request bodies read up to 64 KiB, answers passed on up to 1 MiB, and a redirect
// answered as the final answer, its target never requested. Every other request
// loads as the plain manager would load it.

#include "Runtime/MacRuntimePlatform071.h"

#include <QtNetwork/QNetworkAccessManager>

namespace qelt {

class RuntimePlatformNetworkManager : public QNetworkAccessManager {
    Q_OBJECT

public:
    explicit RuntimePlatformNetworkManager(MacRuntimePlatform071 rules, QObject* parent = nullptr);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    MacRuntimePlatform071 m_rules;
};

} // namespace qelt
