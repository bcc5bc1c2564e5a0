#pragma once
// The sheet of a new post: its text, the family it goes to (none: public), the
// user's families to choose from, and one publication per composer.

#include "Feed/Post.h"
#include "FeedApi/FeedAPI.h"

#include <QtCore/QObject>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace qelt {

struct PostSubmitResult {
    struct Failed {
        QString message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Published {
        friend bool operator==(const Published&, const Published&) = default;
    };
    struct Ignored {
        friend bool operator==(const Ignored&, const Ignored&) = default;
    };
    std::variant<Failed, Published, Ignored> value;
    // Made by calls, not braces: a braced temporary returned from a coroutine is destroyed twice (GCC 12).
    static PostSubmitResult failed(QString message) { return {Failed{std::move(message)}}; }
    static PostSubmitResult published() { return {Published{}}; }
    static PostSubmitResult ignored() { return {Ignored{}}; }
    friend bool operator==(const PostSubmitResult&, const PostSubmitResult&) = default;
};

class PostComposerStore : public QObject {
    Q_OBJECT
public:
    PostComposerStore(FeedAPI api, std::function<void(const Post&)> onPublished, QObject* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(QString text);
    const std::optional<QString>& familyId() const { return m_familyId; }
    void setFamilyId(std::optional<QString> familyId);
    const std::vector<FeedFamily>& families() const { return m_families; }
    bool isSaving() const { return m_isSaving; }

    // A failure keeps the list as it was.
    QCoro::Task<void> loadFamilies();
    bool canSubmit() const;
    // After a success the composer stays saving: it publishes once.
    QCoro::Task<PostSubmitResult> submit();

Q_SIGNALS:
    void changed();

private:
    FeedAPI m_api;
    std::function<void(const Post&)> m_onPublished;
    QString m_text;
    std::optional<QString> m_familyId;
    std::vector<FeedFamily> m_families;
    bool m_isSaving = false;
};

} // namespace qelt
