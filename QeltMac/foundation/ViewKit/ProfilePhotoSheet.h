#pragma once
// A person's profile photo on its own, from a ringed avatar: "Готово" above the picture,
// which loads whole and is fitted to the sheet; "Не удалось загрузить фото" when it
// cannot be had, a person symbol when there is no address. And the question a viewed
// ring asks first: the photo, the statuses, or nothing.

#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace qelt {

class KitSpinner;

class ProfilePhotoSheet final : public QDialog {
    Q_OBJECT
public:
    static inline const QString doneText = QStringLiteral("Готово");
    static inline const QString failedText = QStringLiteral("Не удалось загрузить фото");

    enum class Phase { loading, loaded, failed, none };

    // `url` as the avatar holds it: a path on the server or an address.
    explicit ProfilePhotoSheet(const std::optional<QString>& url, QWidget* parent = nullptr);

    Phase phase() const { return m_phase; }
    QPushButton* doneButton() const { return m_done; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setPhase(Phase phase, QImage image = {});

    Phase m_phase = Phase::none;
    QImage m_image;
    QPushButton* m_done = nullptr;
    KitSpinner* m_spinner = nullptr;
    QLabel* m_failed = nullptr;
    QWidget* m_picture = nullptr;
};

// The question of a viewed ring, titled "Открыть": "Фото профиля", "Статус" and "Отмена",
// in this order; Esc is "Отмена".
class AvatarOpenChoice final : public QDialog {
    Q_OBJECT
public:
    static inline const QString titleText = QStringLiteral("Открыть");
    static inline const QString photoText = QStringLiteral("Фото профиля");
    static inline const QString statusText = QStringLiteral("Статус");

    AvatarOpenChoice(std::function<void()> photo, std::function<void()> status, QWidget* parent = nullptr);
};

} // namespace qelt
