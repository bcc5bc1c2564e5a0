#pragma once
// What the new post sheet sees of its post, in one port: the text, the audience (none:
// public) and the user's families to choose from, and the publication. An operation
// returns at once; the families arrive as state, the publication's end as `published` or
// `failed` with the text to show. A publication under way goes on after the sheet went:
// its work belongs to the feed the port came from.

#include "Feed/Post.h"

#include <QtCore/QObject>

#include <optional>
#include <vector>

namespace qelt {

class PostComposer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // --- published state ---
    virtual const QString& text() const = 0;
    virtual const std::optional<QString>& familyId() const = 0;
    virtual const std::vector<FeedFamily>& families() const = 0;
    virtual bool isSaving() const = 0;
    virtual bool canSubmit() const = 0;

    // --- operations ---
    virtual void setText(QString text) = 0;
    virtual void setFamilyId(std::optional<QString> familyId) = 0;
    // A failure keeps the list as it was.
    virtual void loadFamilies() = 0;
    // Once per composer; nothing while the text is blank or a publication runs.
    virtual void publish() = 0;

Q_SIGNALS:
    void changed();
    void published();
    void failed(const QString& message);
};

} // namespace qelt
