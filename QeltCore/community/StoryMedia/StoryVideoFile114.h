#pragma once
// The video of a protected story written where only this user can read it: a folder of
// its own (0700) under the private temporary folder, the file created exclusively (0600,
// never through a link). Before anyone plays or keeps it, its top-level MP4 boxes are
// walked and the file is checked as a playable video. The folder goes
// with the last holder, or at remove(), once. Writing and checking block: call on a worker.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <mutex>

namespace qelt {

class StoryVideoFile114 {
public:
    static constexpr qint64 maxBytes = 31457280;
    static constexpr int maxBoxes = 4096;
    // Whether the file at a path plays as a video: its container reads, it lasts longer
    // than zero and holds a video track that can be decoded (the desktop asks its codecs).
    using PlayableCheck = std::function<bool(const QString& path)>;

    // Throws std::runtime_error when the bytes are empty, too many or cannot be written;
    // nothing is left behind then.
    static std::shared_ptr<StoryVideoFile114> write(const QByteArray& bytes);
    // Whether the top-level boxes cover the bytes exactly and hold non-empty ftyp, moov
    // and mdat boxes.
    static bool hasPlayableBoxes(const QByteArray& bytes);
    // Where the folders are made; the test session points it elsewhere with TMPDIR.
    static QString parentFolder();

    ~StoryVideoFile114();
    StoryVideoFile114(const StoryVideoFile114&) = delete;
    StoryVideoFile114& operator=(const StoryVideoFile114&) = delete;

    const QString& path() const { return m_path; }
    QUrl url() const { return QUrl::fromLocalFile(m_path); }
    qint64 byteCount() const { return m_byteCount; }
    // Deletes the file and its folder; a second call does nothing.
    void remove();
    bool removed() const;
    // Walks the boxes of the bytes written, then asks the check of the file; marks it
    // validated when it plays, else throws std::runtime_error and leaves the file to its
    // caller. Without a check it fails too: a file nobody checked is never played.
    void verifyPlayable(const QByteArray& bytes, const PlayableCheck& check);
    // Marked once the file was checked as a playable video; only such files are cached.
    void markValidated115();
    bool validatedAsset115() const;

private:
    StoryVideoFile114(QString folder, QString path, qint64 byteCount)
        : m_folder(std::move(folder)), m_path(std::move(path)), m_byteCount(byteCount)
    {
    }

    QString m_folder;
    QString m_path;
    qint64 m_byteCount = 0;
    mutable std::mutex m_mutex;
    bool m_removed = false;
    bool m_validated = false;
};

} // namespace qelt
