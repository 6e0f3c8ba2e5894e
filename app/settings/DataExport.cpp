/*
 * Sends export text through the share dialog: Copy puts it on the clipboard, and Save asks for a
 * path and writes the text's UTF-8 bytes. Each path ends in exactly one Outcome. Only a failed
 * save is reported to the user, through an alert.
 */
#include "app/settings/DataExport.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>

#include "app/shell/Dialogs.h"
#include "app/shell/Localization.h"

namespace pellox {

DataExport::Outcome DataExport::share(QWidget* parent, const QString& text) {
    Dialogs& dialogs = Dialogs::shared();
    switch (dialogs.share(parent, L("exportTitle"), text)) {
        case Dialogs::ShareChoice::Cancel:
            return Outcome::Cancelled;
        case Dialogs::ShareChoice::Copy:
            QGuiApplication::clipboard()->setText(text);
            return Outcome::Copied;
        case Dialogs::ShareChoice::Save:
            break;
    }
    // The picker starts in the home folder with SuggestedName; an empty path means the user backed
    // out, and that is returned as Cancelled.
    const QString path = dialogs.saveFileName(parent, L("exportSave"),
                                              QDir::home().filePath(QLatin1String(SuggestedName)));
    if (path.isEmpty()) return Outcome::Cancelled;
    // Written beside and renamed into place: a failure leaves a file that was there untouched.
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // A short write fails too, and commit is the step that makes the file appear at the chosen
    // path.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
        return Outcome::Saved;
    }
    // The alert names the native path and Qt's error text; the caller still only sees SaveFailed.
    dialogs.alert(parent, L("exportFailed"),
                  L("exportFailedMessage") + QLatin1Char(' ') + QDir::toNativeSeparators(path) +
                      QStringLiteral(": ") + file.errorString(),
                  L("close"));
    return Outcome::SaveFailed;
}

}  // namespace pellox
