#pragma once
// A picture chosen in the system's open panel and prepared for an upload, as a view sees
// it: pick() returns at once; the prepared file arrives as picked() (its receiver removes
// it after use), a picture that cannot be prepared as failed() with the failure's words, a
// closed panel as cancelled(). Busy from the pick until one of them; a pick asked while
// busy is refused. A picker that ends first removes what it prepared.

#include <QtCore/QObject>
#include <QtCore/QString>

class QWidget;

namespace qelt {

class ImagePicker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ImagePicker() override;

    bool isBusy() const { return m_busy; }
    // The panel over `window`, then a JPEG of at most `maxSide` pixels.
    virtual void pick(QWidget* window, int maxSide) = 0;

Q_SIGNALS:
    void isBusyChanged();
    void picked(const QString& path);
    void failed(const QString& reason);
    void cancelled();

protected:
    void setBusy(bool busy);

private:
    bool m_busy = false;
};

} // namespace qelt
