#include "app/shell/Dialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <utility>

namespace pellox {

namespace {
Dialogs* g_installed = nullptr;
}

void Dialogs::alert(QWidget* parent, const QString& title, const QString& message,
                    const QString& button, ButtonStyle style) {
    QMessageBox box(QMessageBox::NoIcon, title, message, QMessageBox::NoButton, parent);
    box.addButton(button, style == ButtonStyle::Destructive ? QMessageBox::DestructiveRole
                                                            : QMessageBox::AcceptRole);
    box.exec();
}

bool Dialogs::confirm(QWidget* parent, const QString& title, const QString& message,
                      const QString& action, const QString& cancel, ButtonStyle style) {
    QMessageBox box(QMessageBox::NoIcon, title, message, QMessageBox::NoButton, parent);
    QPushButton* chosen =
        box.addButton(action, style == ButtonStyle::Destructive ? QMessageBox::DestructiveRole
                                                                : QMessageBox::AcceptRole);
    box.setEscapeButton(box.addButton(cancel, QMessageBox::RejectRole));
    box.exec();
    return box.clickedButton() == chosen;
}

Dialogs& Dialogs::shared() {
    static Dialogs real;
    return g_installed ? *g_installed : real;
}

Dialogs* Dialogs::setShared(Dialogs* dialogs) {
    return std::exchange(g_installed, dialogs);
}

}  // namespace pellox
