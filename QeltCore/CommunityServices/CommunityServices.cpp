#include "CommunityServices/CommunityServices.h"

#include "Api/APIClient.h"

namespace qelt {

CommunityServices::CommunityServices(APIClient& api, SocketEventRouter* events, QObject* parent)
    : QObject(parent), m_context(CommunityContext::make(api, events))
{
}

CommunityServices::~CommunityServices() { m_context->end(); }

void CommunityServices::start() {}

} // namespace qelt
