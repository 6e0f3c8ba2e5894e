// The baseline of the app's start-up benchmark: a bare Qt Widgets window that quits once painted,
// or with --map once mapped, before it draws, as pellox does with its --quit-after-first-* options.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <memory>

namespace {

class Blank : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QTimer::singleShot(0, qApp, &QCoreApplication::quit); }
};

// Quits at the window's first exposure and keeps it from drawing.
class MapWatcher : public QObject {
public:
    explicit MapWatcher(QWidget& window) : m_window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose || watched != m_window.windowHandle() ||
            !m_window.windowHandle()->isExposed())
            return false;
        qApp->removeEventFilter(this);
        QCoreApplication::exit(0);
        return true;
    }

private:
    QWidget& m_window;
};

}  // namespace

int main(int argc, char** argv) {
    const bool mapped = argc > 1 && std::strcmp(argv[1], "--map") == 0;
    QApplication app(argc, argv);
    Blank window;
    window.resize(400, 820);
    std::unique_ptr<MapWatcher> watcher;
    if (mapped) watcher = std::make_unique<MapWatcher>(window);
    window.show();
    return app.exec();
}
