#pragma once
// A fixed-size sheet that shows one picture under a title and "Готово". It never
// closes itself: "Готово", Esc and the window's close button ask its presenter.

#include <QtGui/QImage>
#include <QtCore/QUrl>
#include <QtWidgets/QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace qelt {

class KitSpinner;

// The picture scaled to fit, aspect kept and centred; a spinner while it loads, and
// a line saying so when it could not be had.
class ImagePreviewArea final : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, shown, failed };
    static inline const QString failedText = QStringLiteral("Не удалось загрузить фото");

    explicit ImagePreviewArea(const QUrl& url, QWidget* parent = nullptr);
    State state() const { return m_state; }
    const QImage& image() const { return m_image; }
    // Where the picture is drawn in an area of `area`.
    static QRectF fitted(const QSizeF& picture, const QRectF& area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void deliver(const QImage& image);

    State m_state = State::loading;
    QImage m_image;
    KitSpinner* m_busy;
    QLabel* m_failed;
};

class ImagePreviewSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 560;
    static inline const QString doneText = QStringLiteral("Готово");

    ImagePreviewSheet(std::optional<QString> url, QString title, std::function<void()> close,
                      QWidget* parent = nullptr);

    // The picture's address: a full one as it is, a path after the API base address;
    // none for none, an empty text or one that is no URL.
    static std::optional<QUrl> resolved(const std::optional<QString>& url);
    // None when the address did not resolve: the sheet is its header alone.
    ImagePreviewArea* area() const { return m_area; }
    QPushButton* doneButton() const { return m_done; }

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> m_close;
    ImagePreviewArea* m_area = nullptr;
    QPushButton* m_done = nullptr;
};

} // namespace qelt
