/*
 * Implements the blocking dialogs on Qt's message box, plain dialog and file dialog, each running
 * a modal loop and returning once the user is done. shared() gives the instance installed with
 * setShared() when there is one, otherwise a real instance created on first use.
 */
#include "app/shell/Dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "app/shell/Localization.h"

namespace pellox {

namespace {
// Not owned: the installer keeps it alive; null means the real instance answers.
Dialogs* g_installed = nullptr;
}

void Dialogs::alert(QWidget* parent, const QString& title, const QString& message,
                    const QString& button, ButtonStyle style) {
    // Created with no buttons so that only the ones added below exist.
    QMessageBox box(QMessageBox::NoIcon, title, message, QMessageBox::NoButton, parent);
    // The role decides where the button sits and whether it is drawn as destructive.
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
    // The cancel button doubles as the escape button, so Esc counts as cancelling.
    box.setEscapeButton(box.addButton(cancel, QMessageBox::RejectRole));
    box.exec();
    // Any way of closing other than the action button leaves clickedButton() different from
    // `chosen`, giving false.
    return box.clickedButton() == chosen;
}

Dialogs::ShareChoice Dialogs::share(QWidget* parent, const QString& title, const QString& text) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    // Parentless until the layout below adds them, which hands them to the dialog so they are
    // destroyed with it.
    auto* view = new QPlainTextEdit(text);
    view->setReadOnly(true);
    auto* buttons = new QDialogButtonBox;
    QPushButton* copy = buttons->addButton(L("copyExport"), QDialogButtonBox::AcceptRole);
    QPushButton* save = buttons->addButton(L("saveExport"), QDialogButtonBox::AcceptRole);
    // Close has the reject role, so closing leaves the choice at Cancel.
    buttons->addButton(QDialogButtonBox::Close);
    ShareChoice choice = ShareChoice::Cancel;
    // Copy and Save first set the choice; having the accept role, they then also close the dialog
    // through accepted. The lambdas write into the local `choice` while exec() runs.
    QObject::connect(copy, &QPushButton::clicked, &dialog, [&] { choice = ShareChoice::Copy; });
    QObject::connect(save, &QPushButton::clicked, &dialog, [&] { choice = ShareChoice::Save; });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(view);
    layout->addWidget(buttons);
    dialog.resize(480, 320);
    dialog.exec();
    return choice;
}

QString Dialogs::saveFileName(QWidget* parent, const QString& caption, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, caption, suggested);
}

Dialogs& Dialogs::shared() {
    static Dialogs real;
    return g_installed ? *g_installed : real;
}

Dialogs* Dialogs::setShared(Dialogs* dialogs) {
    // Hands back the previous instance so a scoped installer can restore it.
    return std::exchange(g_installed, dialogs);
}

}  // namespace pellox
