#pragma once
// The sheet a post's photo opens in: one photo at a time in a frame of its proportions
// fitted into the sheet (the picture fills and is cut to it), with «Предыдущее»,
// the «N из M» counter, «Следующее» and «Закрыть» (also Escape). The arrow keys do not
// move between photos. A photo whose address resolves to nothing shows no picture but
// still counts.

#include "Feed/PostMedia.h"
#include "FeedParts/MacPublicImage.h"

#include <QtWidgets/QDialog>

#include <vector>

class QLabel;
class QPushButton;

namespace qelt {

class FeedPhotoViewer final : public QDialog {
    Q_OBJECT
public:
    static constexpr int contentWidth = 720, contentHeight = 560, padding = 16;

    FeedPhotoViewer(std::vector<PostPhoto> photos, int selected, MacPublicImage::Loader loader,
                    QWidget* parent = nullptr);

    int selected() const { return m_selected; }
    void select(int index);
    QPushButton* previousButton() const { return m_previous; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* closeButton() const { return m_close; }
    QLabel* counter() const { return m_counter; }
    MacPublicImage* picture() const { return m_picture; }
    // The photo's frame in an area: its proportions (4:3 when unknown), as large as fits, centred.
    static QRect fittedFrame(const QSize& area, double aspectRatio);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placePicture();

    std::vector<PostPhoto> m_photos;
    int m_selected = 0;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_counter = nullptr;
    QWidget* m_area = nullptr;
    MacPublicImage* m_picture = nullptr;
};

} // namespace qelt
