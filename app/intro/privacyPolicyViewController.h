#pragma once

#include "app/shell/Screen.h"

class QLabel;
class QPushButton;
class QTextBrowser;

namespace pellox {

class PolicyDocument;
class PrivacyPolicyModel;

// The privacy policy screen: the rendered policy over the decline and accept buttons. It lays
// out and paints; the model fetches and stores. A link in the policy opens in the desktop's
// browser only when clicked, and only for http, https and mailto.
class privacyPolicyViewController : public Screen {
    Q_OBJECT
public:
    privacyPolicyViewController(PrivacyPolicyModel& model, const AppSettings* settings,
                                QWidget* parent = nullptr);

    QTextBrowser* privacyPolicy() const { return m_privacyPolicy; }
    PolicyDocument* document() const { return m_document; }
    QPushButton* decline() const { return m_decline; }
    QPushButton* accept() const { return m_accept; }

    // Starts the policy's request, as the screen's loading does.
    void viewDidLoad();

signals:
    void segueRequested(const QString& identifier);

protected:
    void applyColours(Appearance appearance) override;

private:
    void showPolicy();
    // The screen's background, then its own colours.
    void applyPolicyStyle() { refreshColours(); }

    PrivacyPolicyModel& m_model;
    QLabel* m_title;
    QTextBrowser* m_privacyPolicy;
    PolicyDocument* m_document;
    QPushButton* m_decline;
    QPushButton* m_accept;
};

}  // namespace pellox
