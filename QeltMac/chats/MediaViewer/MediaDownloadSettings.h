#pragma once
// The storage page of the settings window: per network profile, whether incoming
// photos and voice messages download by themselves and up to which size. It keeps no
// state: every row reads the settings object's policy and writes one whole rule
// through it, and the page follows the policy when it changes elsewhere.

#include <QtWidgets/QWidget>

#include <vector>

class QComboBox;

namespace qelt {

class HubToggleRow;
class MediaAutoDownloadSettings090;

class MediaDownloadSettings final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Данные и хранилище");
    static inline const QString kNote = QStringLiteral(
        "Медиа сохраняются в кэш VAMO без воспроизведения. Видео и документы загружаются вручную. "
        "При неизвестной тарификации VPN автозагрузка ограничена.");

    // The settings must outlive the page.
    explicit MediaDownloadSettings(MediaAutoDownloadSettings090& settings, QWidget* parent = nullptr);

    // "5 МиБ".
    static QString limitTitle(qint64 limitMiB);

private:
    void refresh();

    MediaAutoDownloadSettings090& m_settings;
    std::vector<HubToggleRow*> m_toggles;
    std::vector<QComboBox*> m_limits;
};

} // namespace qelt
