#pragma once

#include <vector>

#include "app/settings/Licences.h"
#include "app/shell/Screen.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace pellox {

class PresentedBar;

// The licences screen: one row per open-source package the app uses, showing its name and
// licence; a row opens that licence's text in the app.
class licensesViewController : public Screen {
    Q_OBJECT
public:
    explicit licensesViewController(const AppSettings* settings, QWidget* parent = nullptr);

    int rowCount() const { return int(m_rows.size()); }
    QPushButton* row(int index) const { return m_rows[size_t(index)]; }

signals:
    // A row was chosen: its licence is to be shown.
    void licenceRequested(const Licence& licence);

protected:
    void showEvent(QShowEvent* event) override;
    void applyColours(Appearance appearance) override;

private:
    PresentedBar* m_bar;
    std::vector<QPushButton*> m_rows;
    std::vector<QLabel*> m_names;
    std::vector<QLabel*> m_kinds;
};

// One licence's text, read-only, with its web address as a link that opens in the desktop's
// browser.
class LicenceTextView : public Screen {
    Q_OBJECT
public:
    LicenceTextView(const Licence& licence, const AppSettings* settings, QWidget* parent = nullptr);

    QString text() const;
    QPushButton* addressLink() const { return m_link; }

protected:
    void showEvent(QShowEvent* event) override;
    void applyColours(Appearance appearance) override;

private:
    Licence m_licence;
    PresentedBar* m_bar;
    QPlainTextEdit* m_text;
    QPushButton* m_link;
};

}  // namespace pellox
