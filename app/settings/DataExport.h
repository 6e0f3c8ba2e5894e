#pragma once

#include <QString>

class QWidget;

namespace pellox {

// Where the export text goes: the share dialog offers copying it to the clipboard or saving it to
// a file the user picks. Both dialogs go through the dialog seam; a file that cannot be written
// raises an alert, and nothing else is reported.
class DataExport {
public:
    enum class Outcome { Cancelled, Copied, Saved, SaveFailed };

    // Offers `text`; a saved file holds exactly the text, with no line break added.
    static Outcome share(QWidget* parent, const QString& text);
    // The name the file picker starts with, in the user's home folder.
    static constexpr const char* SuggestedName = "pellox-export.txt";
};

}  // namespace pellox
