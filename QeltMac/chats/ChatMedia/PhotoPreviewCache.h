#pragma once
// The pictures of one send preview: each photo's small source (256 pixels, for the strip
// tile with its edits and the filter chips), the stage image of the photos on the stage
// (2560 pixels), and each video's poster. Loading is lazy and happens once per picture:
// a read answers what is there and starts what is missing; a finished decode is told by
// the changed signals. Photos that do not decode are recorded for the sheet to say so.
// Stage images are kept for at most `keptStages` photos (the one on the stage and those
// next to it): thirty large photos would otherwise hold more than half a gigabyte. A
// dropped one is decoded again when it is asked for. Decoding runs on the "photo-preview"
// pool of at most three threads, stage images before sources. Main thread.

#include "Media/PhotoEditorSession.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace qelt {

class PhotoPreviewCache final : public QObject {
    Q_OBJECT
public:
    static constexpr int stageSide = 2560;
    static constexpr int sourceSide = 256;
    // Twice the 56 and 64 points they show at.
    static constexpr int thumbSide = 112;
    static constexpr int chipSide = 128;
    static constexpr int posterSide = 160;
    static constexpr int keptStages = 4;
    static constexpr int decodeThreads = 3;

    // Blocking, on the pool: a photo at most `maxPixelSize` on its long side, upright; a
    // video's first picture at most `side`. Tests hand in their own.
    struct Decoders {
        std::function<std::optional<QImage>(const QString& path, int maxPixelSize)> photo;
        std::function<QImage(const QString& path, int side)> poster;
        static Decoders standard();
    };

    explicit PhotoPreviewCache(QObject* parent = nullptr);
    PhotoPreviewCache(Decoders decoders, QObject* parent);
    ~PhotoPreviewCache() override;

    // The stage image, or null while it decodes (or for a failed photo); starts its decode.
    QImage preview(const EditorPhoto& photo);
    // The strip tile with the photo's current edits (56 points); null until the source is
    // there. Drawn again only when the edits changed.
    QPixmap thumb(const EditorPhoto& photo);
    // The photo's turn and crop under `filter`, without overlays (64 points); null until
    // the source is there. Never starts a load.
    QPixmap filterThumb(const EditorPhoto& photo, PhotoFilter filter);
    // The video's poster (56 points), asked once per address; null while it decodes and
    // for good when it does not.
    QPixmap videoThumb(const QUrl& video);
    // Starts the decode of the photo's source once.
    void load(const EditorPhoto& photo);
    // The photos whose stage images may stay, most wanted first (the one on the stage,
    // then its neighbours); the others are dropped now. At most `keptStages` count.
    void keepStages(const std::vector<EditorPhoto>& photos);

    const std::set<int>& failed() const { return m_failed; }
    bool hasSource(int photoId) const { return m_sources.count(photoId) > 0; }
    bool hasPreview(int photoId) const { return m_previews.count(photoId) > 0; }
    std::size_t heldPreviews() const { return m_previews.size(); }
    // Decodes started, by kind (for tests).
    int sourceDecodes() const { return m_sourceDecodes; }
    int stageDecodes() const { return m_stageDecodes; }
    int posterDecodes() const { return m_posterDecodes; }

Q_SIGNALS:
    void previewsChanged();
    void sourcesChanged();
    void videoThumbsChanged();
    void failedChanged();

private:
    void loadStage(const EditorPhoto& photo);
    void markFailed(int photoId);
    void trimStages();

    Decoders m_decoders;
    std::map<int, QImage> m_previews;
    std::map<int, QImage> m_sources;
    std::map<QUrl, QPixmap> m_videoThumbs;
    std::set<int> m_failed;
    std::set<int> m_loading;
    std::set<int> m_loadingStages;
    std::set<QUrl> m_loadingVideos;
    struct Thumb {
        PhotoEdits edits;
        QPixmap image;
    };
    std::map<int, Thumb> m_thumbs;
    std::map<QString, QPixmap> m_filterThumbs;
    // Most wanted first; stage images of other photos go.
    std::vector<int> m_wanted;
    int m_sourceDecodes = 0;
    int m_stageDecodes = 0;
    int m_posterDecodes = 0;
};

} // namespace qelt
