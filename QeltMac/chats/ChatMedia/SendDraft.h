#pragma once
// What the user picked for one chat and has not sent yet: photos, which take part in a
// photo editing session, and videos and files, which go as they are. The draft owns the
// staged copies of its photos only; files of videos and files are the user's or left
// to the purge of the temporary media folder. Main thread only.

#include "Media/PhotoEditorSession.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <optional>
#include <variant>
#include <vector>

namespace qelt {

struct PickedFile {
    QUuid id = QUuid::createUuid();
    QUrl url;
    // The last path component: shown and sent under it.
    QString name;
    std::optional<qint64> size;

    static PickedFile fromURL(const QUrl& url, std::optional<qint64> size);
    friend bool operator==(const PickedFile&, const PickedFile&) = default;
};

class SendDraft : public QObject {
    Q_OBJECT
public:
    struct Photo {
        int photoId = 0;
        friend bool operator==(const Photo&, const Photo&) = default;
    };
    struct Video {
        PickedFile file;
        friend bool operator==(const Video&, const Video&) = default;
    };
    struct File {
        PickedFile file;
        friend bool operator==(const File&, const File&) = default;
    };
    struct Item {
        std::variant<Photo, Video, File> value;
        // "p" and the photo id for a photo, the picked file's UUID otherwise.
        QString id() const;
        template<typename C> const C* as() const { return std::get_if<C>(&value); }
        friend bool operator==(const Item&, const Item&) = default;
    };

    explicit SendDraft(QObject* parent = nullptr);

    const QUuid& id() const { return m_id; }
    PhotoEditorSession& session() { return *m_session; }
    const PhotoEditorSession& session() const { return *m_session; }
    const std::vector<Item>& items() const { return m_items; }
    const std::optional<QString>& selectedId() const { return m_selectedId; }
    void setSelectedId(std::optional<QString> id);

    // Photos first, then videos, then files, at the end; the first new item is selected.
    void append(const std::vector<QUrl>& photos, const std::vector<PickedFile>& videos,
                const std::vector<PickedFile>& files);
    // The selected item, else the first; none in an empty draft.
    std::optional<Item> selectedItem() const;
    // A photo's staged copy is deleted with it; nothing else is.
    void remove(const Item& item);
    // Deletes the staged photos; the items stay.
    void discardFiles();
    // The staged photo files, in the session's order.
    QList<QUrl> photoFiles() const;

Q_SIGNALS:
    void itemsChanged();
    void selectedIdChanged();

private:
    void select(const Item& item);

    QUuid m_id = QUuid::createUuid();
    PhotoEditorSession* m_session;
    std::vector<Item> m_items;
    std::optional<QString> m_selectedId;
};

// Deletes staged files on the media worker; never waits.
void removeTempMediaLater(QList<QUrl> urls);

} // namespace qelt
