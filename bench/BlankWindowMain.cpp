// The baseline of the app's start-up benchmark: a bare Qt Widgets window that quits once painted.

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

class Blank : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QTimer::singleShot(0, qApp, &QCoreApplication::quit); }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Blank window;
    window.resize(400, 820);
    window.show();
    return app.exec();
}
