#pragma once
// The own profile sheet: the profile page at its root and the section pages pushed
// behind it, 560 x 660, window-modal over its presenter. Each presentation makes a new
// sheet that starts at the root. Two presenters: the main window's host, which follows
// the process's `ProfileRouter`, and the settings window's profile row, which keeps its
// own flag. Escape goes back one page, and closes the sheet on the root page.

#include "Profile/MyProfileView.h"
#include "Profile/ProfileRouter.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/IconButton.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <functional>
#include <vector>

class QLabel;
class QStackedWidget;

namespace qelt {

class MyProfileSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int width = 560;
    static constexpr int height = 660;
    static inline const QString closeText = QStringLiteral("Закрыть");
    static inline const QString backText = QStringLiteral("Назад");
    static inline const QString relativesTitle = QStringLiteral("Моя семья");

    // `close` is the presenter's: it ends this sheet.
    MyProfileSheet(MyProfileContext context, std::function<void()> close, QWidget* parent = nullptr);

    using QDialog::open; // shows the sheet window-modal
    const std::vector<ProfileScreen>& path() const { return m_path; }
    // `families` closes the sheet and shows the main window's families section; the
    // others push their page.
    void open(ProfileScreen screen);
    // Back one page; nothing on the root page.
    void pop();
    static QString title(ProfileScreen screen);

    MyProfileView* root() const { return m_root; }
    QWidget* currentPage() const;
    TextButton* closeButton() const { return m_closeButton; }
    IconButton* backButton() const { return m_backButton; }
    QLabel* titleLabel() const { return m_title; }

    // Escape: back on an inner page, the presenter's close on the root page.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refreshBar();

    MyProfileContext m_context;
    std::function<void()> m_close;
    std::vector<ProfileScreen> m_path;
    QStackedWidget* m_stack = nullptr;
    MyProfileView* m_root = nullptr;
    TextButton* m_closeButton = nullptr;
    IconButton* m_backButton = nullptr;
    QLabel* m_title = nullptr;
};

// Presents a sheet while a flag is set and clears the flag when the sheet goes, however
// it goes. A new sheet for every presentation.
class ProfileSheetPresenter final : public QObject {
    Q_OBJECT
public:
    // `context` is asked at each presentation; the window outlives the presenter.
    ProfileSheetPresenter(QWidget& window, std::function<MyProfileContext()> context, QObject* parent = nullptr);
    ~ProfileSheetPresenter() override;

    bool isOpen() const { return m_sheet != nullptr; }
    void setOpen(bool open);
    MyProfileSheet* sheet() const { return m_sheet; }

Q_SIGNALS:
    void openChanged(bool open);

private:
    QWidget& m_window;
    std::function<MyProfileContext()> m_context;
    QPointer<MyProfileSheet> m_sheet;
};

// The main window's presenter: shows the sheet while the router is open.
class MyProfileSheetHost final : public QObject {
    Q_OBJECT
public:
    MyProfileSheetHost(QWidget& window, ProfileRouter& router, std::function<MyProfileContext()> context,
                       QObject* parent = nullptr);
    MyProfileSheet* sheet() const { return m_presenter.sheet(); }

private:
    ProfileRouter& m_router;
    ProfileSheetPresenter m_presenter;
};

// The settings window's row "Профиль", which presents its own sheet over that window.
class ProfileSettingsRow final : public QWidget {
    Q_OBJECT
public:
    static inline const QString hint = QStringLiteral("Личные данные, фото, логин и пароль");

    ProfileSettingsRow(std::function<MyProfileContext()> context, QWidget* parent = nullptr);
    ProfileLinkRow* button() const { return m_button; }
    MyProfileSheet* sheet() const { return m_presenter ? m_presenter->sheet() : nullptr; }

private:
    std::function<MyProfileContext()> m_context;
    ProfileLinkRow* m_button = nullptr;
    // Made at the first click, over the window the row is in then.
    std::unique_ptr<ProfileSheetPresenter> m_presenter;
};

// The settings window's profile page: the row in a "Профиль" group, at most 640 wide.
QWidget* makeProfileSettingsPage(std::function<MyProfileContext()> context, QWidget* parent);

} // namespace qelt
