// The share program: other applications hand it items to send into chats.
// Until the sharing flow exists it opens its empty window.
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qelt"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("VAMO"));
    window.resize(440, 580);
    window.show();
    return QApplication::exec();
}
