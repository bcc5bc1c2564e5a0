#pragma once
// The photos of one send draft while the user reviews them: each staged photo with its
// edits and caption, the photo being edited and the quality switch. Main thread only.

#include "Media/CaptionPlan.h"
#include "Media/PhotoEdits.h"
#include "Media/PhotoQuality.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

struct EditorPhoto {
    int id = 0;
    QUrl source;
    PhotoEdits edits;
    QString caption;
    friend bool operator==(const EditorPhoto&, const EditorPhoto&) = default;
};

class PhotoEditorSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::vector<EditorPhoto>& photos() const { return m_photos; }
    std::optional<int> currentId() const { return m_currentId; }
    int nextId() const { return m_nextId; }
    bool hd() const { return m_hd; }
    void setHD(bool on);
    PhotoQuality quality() const { return photoQualityOf(m_hd); }

    // New photos with fresh ids, in order; the first becomes current.
    std::vector<EditorPhoto> add(const std::vector<QUrl>& sources);
    void select(int id);
    // The removed photo; the one now at its place (or the new last) becomes current
    // when it was. Its file is left alone.
    std::optional<EditorPhoto> remove(int id);
    void setCaption(int id, const QString& caption);
    void setEdits(int id, const PhotoEdits& edits);
    // Changes the photo, or its edits, in place; not called for an unknown id.
    void update(int id, const std::function<void(EditorPhoto&)>& change);
    void edit(int id, const std::function<void(PhotoEdits&)>& change);

    // The current photo; the first when the current id matches none; none when empty.
    std::optional<EditorPhoto> current() const;
    // Any edit or non-blank caption, so closing must be confirmed.
    bool hasChanges() const;
    // One optional prepared item per photo, by position: photos without one are dropped
    // with their captions, the rest are grouped by their captions.
    template<typename Item>
    std::vector<CaptionPlan::Message<Item>> plan(const std::vector<std::optional<Item>>& items) const
    {
        std::vector<std::pair<Item, std::optional<QString>>> pairs;
        for (size_t i = 0; i < m_photos.size() && i < items.size(); ++i)
            if (items[i])
                pairs.emplace_back(*items[i], m_photos[i].caption);
        return CaptionPlan::plan(pairs);
    }

Q_SIGNALS:
    void photosChanged();
    void currentIdChanged();
    void qualityChanged();

private:
    void setCurrent(std::optional<int> id);

    std::vector<EditorPhoto> m_photos;
    std::optional<int> m_currentId;
    int m_nextId = 1;
    bool m_hd = false;
};

} // namespace qelt
