#pragma once

#include <QString>

class QWidget;

namespace pellox {

// The one way the app raises a blocking dialog. Tests install their own instance, which answers
// at once and records what was asked, so that no test waits on a modal window.
class Dialogs {
public:
    Dialogs() = default;
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;
    virtual ~Dialogs() = default;

    // How the one button looks: a destructive one warns that choosing it changes something.
    enum class ButtonStyle { Default, Destructive };

    // An alert with one button that only dismisses it; returns once it is dismissed.
    virtual void alert(QWidget* parent, const QString& title, const QString& message,
                       const QString& button, ButtonStyle style = ButtonStyle::Default);
    // An alert with an action button in `style` and a cancel button; true when the action was
    // chosen, false when the alert was cancelled or dismissed.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& message,
                         const QString& action, const QString& cancel,
                         ButtonStyle style = ButtonStyle::Destructive);

    // What the user does with a text offered for sharing.
    enum class ShareChoice { Cancel, Copy, Save };
    // Shows `text` read-only under `title`, with a button to copy it, one to save it and one to
    // close; returns the choice once the dialog is gone.
    virtual ShareChoice share(QWidget* parent, const QString& title, const QString& text);
    // A file picker for saving, starting at `suggested`; the chosen path, or empty when cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested);

    // The instance in use: the real one unless setShared() installed another (the caller keeps it
    // alive while set; nullptr restores the real one). setShared() gives the one installed before,
    // so that a scoped installer can put it back.
    static Dialogs& shared();
    static Dialogs* setShared(Dialogs* dialogs);
};

}  // namespace pellox
