#pragma once
// The share program's window: a header with the close button, the title and the search,
// the chats to choose in sections, and a bottom bar with the thumbnail, the caption, the
// chosen chats' names and the send button. A sending overlay covers it while a send runs;
// a sign-in panel replaces the list when nobody is signed in; a failed send shows an
// alert. Every control writes the model or calls it; the window keeps nothing else.

#include "Extension/MacShareModel.h"

#include <QtGui/QImage>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QListView;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace qelt {

class IconButton;
class KitSpinner;
class LineLimitedLabel;
class KitImageSource;
class SearchField;
class ShareChatRowDelegate;
class ShareListModel;
class ShareThumbnail;

// A caption field of one to four lines whose Return sends and Shift+Return breaks the line.
class ShareCaptionEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ShareCaptionEdit(QWidget* parent = nullptr);
    QSize sizeHint() const override;

Q_SIGNALS:
    void submit();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refit();
};

class ShareSendingOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit ShareSendingOverlay(QWidget* parent);
    void show(const ShareProgress& progress);
    // The bar's value, 0 to 1000.
    int barValue() const;
    QString label() const;
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void cancel();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_card;
    QProgressBar* m_bar;
    QLabel* m_label;
    QPushButton* m_cancel;
    // The card's soft shadow, made once per card size and pixel ratio.
    QImage m_shadow;
    QSize m_shadowFor;
    qreal m_shadowRatio = 0;
};

class ShareWindowView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int minWidth = 440;
    static constexpr int minHeight = 420;
    static constexpr int idealHeight = 580;
    // The entry that opened it; ending in the program's name, it gets no " — VAMO" added.
    static inline const QString windowTitleText = QStringLiteral("Отправить в VAMO");
    static inline const QString signInTitle = QStringLiteral("Войдите в VAMO на этом компьютере");
    static inline const QString signInText =
        QStringLiteral("Откройте VAMO, войдите — и снова выберите «Открыть с помощью → Отправить в VAMO».");
    static inline const QString sendText = QStringLiteral("Отправить");

    // `dark` tells the desktop's look at the moment it is asked.
    ShareWindowView(MacShareModel& model, KitImageSource* images, std::function<bool()> dark,
                    QWidget* parent = nullptr);
    ~ShareWindowView() override;

    // Dropped or pasted items: the program loads them into the same staging folder.
    std::function<void(const QMimeData&)> onDrop;

    // For tests and the screenshots: the parts as the user sees them.
    SearchField* search() const { return m_search; }
    QListView* list() const { return m_list; }
    ShareListModel* listModel() const { return m_rows; }
    ShareThumbnail* thumbnail() const { return m_thumbnail; }
    ShareCaptionEdit* captionEdit() const { return m_caption; }
    LineLimitedLabel* namesLine() const { return m_names; }
    QPushButton* sendButton() const { return m_send; }
    IconButton* closeButton() const { return m_close; }
    // None until someone is seen signed out.
    QWidget* signInPanel() const { return m_signIn; }
    QPushButton* signInButton() const { return m_signInOk; }
    ShareSendingOverlay* overlay() const { return m_overlay; }
    QMessageBox* alert() const { return m_alert; }
    bool showsList() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildSignIn();
    void refreshAccess();
    void refreshHead();
    void refreshChats();
    void placeSpinner();
    void refreshBar();
    void refreshProgress();
    void refreshError();
    void paste();

    MacShareModel& m_model;
    std::function<bool()> m_dark;
    IconButton* m_close;
    SearchField* m_search;
    QStackedWidget* m_pages;
    QListView* m_list;
    ShareListModel* m_rows;
    ShareChatRowDelegate* m_delegate;
    KitSpinner* m_spinner = nullptr;
    bool m_spinnerDue = false;
    QWidget* m_bar;
    ShareThumbnail* m_thumbnail;
    ShareCaptionEdit* m_caption;
    LineLimitedLabel* m_names;
    QPushButton* m_send;
    QWidget* m_signIn = nullptr;
    QPushButton* m_signInOk = nullptr;
    ShareSendingOverlay* m_overlay;
    QMessageBox* m_alert = nullptr;
};

} // namespace qelt
