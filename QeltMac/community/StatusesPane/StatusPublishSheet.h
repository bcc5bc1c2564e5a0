#pragma once
// The sheet of a new status: one photo or video (dropped, chosen or handed in), its
// caption and who sees it. It publishes nothing: it prepares a file of its own in the
// temporary media folder (a photo scaled to 1600 as JPEG, a video copied) and hands the
// request to its host, which closes it and publishes. Decoding and copying run on the
// media worker; the sheet never waits on them.

#include "Media/MacStatusMedia.h"
#include "Statuses/StatusFileKind.h"
#include "Stories/StoryContract114.h"

#include <QtCore/QMimeData>
#include <QtGui/QImage>
#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qelt {

class ElidedLabel;

class KitSpinner;

// What the sheet hands over: the prepared file, the caption as typed and the audience.
struct StatusPublishRequest {
    StatusFileKind kind = StatusFileKind::photo;
    QString file;
    QString caption;
    StoryContract114::Audience audience = StoryContract114::Audience::contacts;
    friend bool operator==(const StatusPublishRequest&, const StatusPublishRequest&) = default;
};

namespace StatusPublishTexts {
inline const QString title = QStringLiteral("Новый статус");
inline const QString dropHere = QStringLiteral("Перетащите сюда фото или ролик");
inline const QString chooseFile = QStringLiteral("Выбрать файл…");
inline const QString panelMessage = QStringLiteral("Фото или ролик до 30 секунд");
inline const QString videoBadge = QStringLiteral("Ролик");
inline const QString audienceLabel = QStringLiteral("Кто увидит историю");
inline const QString contactsOnly = QStringLiteral("Только контакты");
inline const QString everyone = QStringLiteral("Для всех");
inline const QString wrongFile = QStringLiteral("Такой файл не подойдёт: нужно фото или ролик");
// "Ролик — до 30 секунд · фото: покажется 5 секунд"
QString limits(const QString& photoHint);
} // namespace StatusPublishTexts

// The first local file of a drop; none for text or remote addresses.
std::optional<QString> droppedStatusFile(const QMimeData* data);

// The zone the file is dropped on and its picture shown in.
class StatusDropZone final : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 280;
    explicit StatusDropZone(QString photoHint, QWidget* parent = nullptr);

    void setPreview(QImage preview, bool video);
    void setHasFile(bool hasFile);
    bool isTargeted() const { return m_targeted; }
    const QImage& preview() const { return m_preview; }
    bool showsVideoBadge() const { return !m_preview.isNull() && m_video; }
    bool isDashed() const { return !m_hasFile; }

Q_SIGNALS:
    void dropped(const QString& file);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void describe();

    QString m_photoHint;
    QImage m_preview;
    bool m_video = false;
    bool m_hasFile = false;
    bool m_targeted = false;
};

class StatusPublishSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int width = 520;
    using Done = std::function<void(std::optional<StatusPublishRequest> request)>;
    // `done` runs once: with the request, or with none on "Отмена", Escape or the window closed.
    StatusPublishSheet(QString photoHint, Done done, std::optional<QString> file = std::nullopt,
                       QWidget* parent = nullptr);
    ~StatusPublishSheet() override;

    // A dropped or chosen file: refused when it is neither photo nor video (the earlier one stays).
    void accept(const QString& file);
    void publish();
    void chooseFile();
    bool canPublish() const;

    const std::optional<QString>& file() const { return m_file; }
    const std::optional<StatusFileKind>& kind() const { return m_kind; }
    QString caption() const;
    void setCaption(const QString& text);
    StoryContract114::Audience audience() const;
    std::optional<QString> error() const;
    bool isBusy() const { return m_busy; }
    StatusDropZone* dropZone() const { return m_zone; }
    QLabel* captionTitle() const { return m_captionTitle; }
    ElidedLabel* fileName() const { return m_fileName; }
    QPlainTextEdit* captionField() const { return m_caption; }
    QComboBox* audiencePicker() const { return m_audience; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* publishButton() const { return m_publish; }
    QPushButton* cancelButton() const { return m_cancel; }
    // A preview being made (tests wait for it).
    bool isLoadingPreview() const { return m_previewRun != m_previewDone; }

    void reject() override;

private:
    void setError(std::optional<QString> text);
    void loadPreview();
    void refresh();
    void finish(std::optional<StatusPublishRequest> request);

    QString m_photoHint;
    Done m_done;
    std::optional<QString> m_file;
    std::optional<StatusFileKind> m_kind;
    bool m_busy = false;
    quint64 m_previewRun = 0;
    quint64 m_previewDone = 0;
    // The file dialog opened last: the keys are handed back for it alone.
    quint64 m_dialogRun = 0;
    StatusDropZone* m_zone = nullptr;
    QPushButton* m_choose = nullptr;
    ElidedLabel* m_fileName = nullptr;
    QLabel* m_captionTitle = nullptr;
    QPlainTextEdit* m_caption = nullptr;
    QComboBox* m_audience = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_publish = nullptr;
    KitSpinner* m_spinner = nullptr;
};


} // namespace qelt
