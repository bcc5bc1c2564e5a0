#pragma once
// Whether a server alert already shows who sent it, in a shape we recognise, with
// nothing in the payload asking to hide the preview: only then may a notice name or
// picture the sender; otherwise it stays as the server wrote it.

#include "Values/JSONValue.h"

#include <QtCore/QSet>

namespace qelt {

struct NotificationAvatarSnapshot064 {
    static const QSet<QString>& authoredContentTypes();
    static const QSet<QString>& genericAlertTitles();

    // One rule for every reader: a preview-hiding key with any value other than false,
    // 0, "false" or "0" (any case) hides the preview.
    static bool previewHidden(const JSONValue& payload);
    static bool isAuthoredUserContent(const JSONValue& payload);
    static bool originalAlertIdentityVisible(const JSONValue& payload, const QString& title, const QString& body);
    // Not empty, within 256 UTF-8 bytes, no white space or control characters.
    static bool isValidIdentifier(const std::optional<QString>& id);
};

// "group", "family" or "channel" under "chatType", else a true "isGroup".
bool isGroupNotificationPayload(const JSONValue& payload);

} // namespace qelt
