#include "Chats/VoicePlayback.h"

#include "Values/JSONValue.h"

namespace qelt {

QString playbackKey(const VoiceIdentity& identity)
{
    const JSONValue array = JSONValue::array({identity.accountId, identity.chatId, identity.messageId,
                                              identity.attachmentURL});
    // A slash can only stand inside one of the strings.
    return QString::fromUtf8(array.encoded()).replace(u'/', QStringLiteral("\\/"));
}

} // namespace qelt
