#pragma once
// The root page of the own profile sheet: the signed-in user (a large avatar, the name,
// the login, the birthday and the bio) over the list of the profile's sections. The
// photo changes here: a click on the avatar, the "Фото профиля" row or a file dropped
// onto the avatar opens the crop sheet, whose square is uploaded through the profile
// store; the outcome is told in a toast.

#include "Account/User.h"
#include "Camera/AvatarCropSheet.h"
#include "Profile/ProfileRouter.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>


#include <functional>
#include <optional>

class QLabel;
class QMimeData;
class QTimer;

namespace qelt {

class MyProfilePort;
class SymbolMark;
class Toast;
class UserAvatar;
struct UserAvatarInput;

// What the profile sheet and its pages are given by the application.
struct MyProfileContext {
    // The upload and the signed-in user; outlives every sheet.
    MyProfilePort* profile = nullptr;
    // Runs `changed` while the receiver lives, whenever the signed-in user changes.
    std::function<void(QObject* receiver, std::function<void()> changed)> followUser;
    // The page of a section; `saved` goes back one page. Without it the page is empty.
    std::function<QWidget*(ProfileScreen screen, std::function<void()> saved, QWidget* parent)> page;
    // Shows the main window's families section.
    std::function<void()> showFamilies;
    // The open panel for one picture: hands the chosen file, or none. Without it, the
    // system's window-modal file dialog.
    std::function<void(QWidget* parent, std::function<void(std::optional<QString> path)> chosen)> choosePhoto;
};

// A settings-style link row: the symbol in the primary colour, the title over a hint,
// and a chevron; the whole row takes clicks.
class ProfileLinkRow final : public QAbstractButton {
    Q_OBJECT
public:
    ProfileLinkRow(const QString& symbol, const QString& title, const QString& hint, int symbolFrame, int spacing,
                   QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    QLabel* hintLabel() const { return m_hint; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QLabel* m_title;
    QLabel* m_hint;
};

// The avatar of the header: the photo with a camera badge, dimmed with a spinner while
// an upload runs (clicks are refused then).
class ProfileAvatarPicker final : public QAbstractButton {
    Q_OBJECT
public:
    static inline const QString helpText = QStringLiteral("Сменить фото профиля (можно перетащить файл)");

    ProfileAvatarPicker(double radius, QWidget* parent = nullptr);

    void setUser(const std::optional<User>& user);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    UserAvatar* avatar() const { return m_avatar; }
    double radius() const { return m_radius; }
    // The badge's symbol size (at a text scale of 1) and padding at a radius.
    static double badgeSymbolSize(double radius);
    static double badgePadding(double radius);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showAvatar(UserAvatarInput input);

    double m_radius;
    bool m_busy = false;
    UserAvatar* m_avatar = nullptr;
    QWidget* m_overlay = nullptr;
    QTimer* m_spin = nullptr;
    int m_angle = 0;
    friend class PickerOverlay;
};

class MyProfileView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double avatarRadius = 52;
    static inline const QString photoTitle = QStringLiteral("Фото профиля");
    static inline const QString photoHint = QStringLiteral("Выбрать файл на компьютере");
    static inline const QString familiesTitle = QStringLiteral("Фамилии и древо");
    static inline const QString familiesHint = QStringLiteral("Мои фамилии и фамильное древо");

    // `open` leads to a section's page.
    MyProfileView(MyProfileContext context, std::function<void(ProfileScreen)> open, QWidget* parent = nullptr);
    ~MyProfileView() override;

    // Asks for a picture, then crops it.
    void pickPhoto();
    // Takes the first local file of a drop into the crop sheet (decoded on a worker);
    // a drop without a file changes nothing. Always accepted.
    bool handleDrop(const QMimeData& data);
    // The crop sheet's end: uploads the cut square, if there is one.
    void cropFinished(std::optional<QString> file);

    ProfileAvatarPicker* picker() const { return m_picker; }
    QWidget* dropTarget() const { return m_dropTarget; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* loginLabel() const { return m_login; }
    QWidget* birthRow() const { return m_birth; }
    QLabel* birthLabel() const { return m_birthText; }
    SymbolMark* birthSymbol() const { return m_gift; }
    QLabel* bioLabel() const { return m_bio; }
    const std::vector<ProfileLinkRow*>& rows() const { return m_rows; }
    Toast* toast() const { return m_toast; }
    AvatarCropSheet* cropSheet() const { return m_crop; }

private:
    void showUser();
    void refreshBusy();
    void openPicture(const QString& path);
    void upload(QString file);

    MyProfileContext m_context;
    std::function<void(ProfileScreen)> m_open;
    ProfileAvatarPicker* m_picker = nullptr;
    QWidget* m_dropTarget = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_login = nullptr;
    QWidget* m_birth = nullptr;
    QLabel* m_birthText = nullptr;
    SymbolMark* m_gift = nullptr;
    QLabel* m_bio = nullptr;
    std::vector<ProfileLinkRow*> m_rows;
    Toast* m_toast = nullptr;
    QPointer<AvatarCropSheet> m_crop;
};

// Removes a file the crop sheet wrote, on the media worker; files outside the
// temporary media folder are never touched.
void discardCroppedFile(const QString& path);

} // namespace qelt
