#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "common/Value.h"

namespace pellox {

class ApiClient;
class FirstRunAnswers;
class pelloxServerController;

// The onboarding's rules, without any widget: the three pages' texts and images, what the overlay
// shows at a scroll position, the "onboarding" mark, and the import of known culprits (only with
// the privacy policy accepted). Main thread only.
class OnboardingModel : public QObject {
    Q_OBJECT
public:
    using Now = std::function<DateTime()>;

    static constexpr int PageCount = 3;
    static constexpr const char* HomeSegue = "goHome";
    static constexpr const char* BannerTitle = "Succcesfully applied culprits";
    // The banner facility's style of the import's banner (a success).
    static constexpr int BannerStyle = 3;

    // What the overlay shows for a scroll position (a floating page index).
    struct Overlay {
        int currentPage = 0;  // the position rounded to the nearest page
        int continueTag = 0;  // the position truncated toward zero
        QString continueTitle;
        QString skipTitle;
        bool skipHidden = false;
        bool continueCloses = false;  // the continue button also leaves the onboarding
    };

    OnboardingModel(pelloxServerController& service, ApiClient& api, Now now = {},
                    QObject* parent = nullptr);
    ~OnboardingModel() override;

    // Where the "onboarding" mark goes and the policy answer is read from; by default the
    // model's own answers in memory. `answers` must outlive the model.
    void setFirstRunAnswers(FirstRunAnswers& answers) { m_answers = &answers; }

    const QStringList& titleArray() const { return m_titleArray; }
    const QStringList& subTitleArray() const { return m_subTitleArray; }
    const QStringList& imagesArray() const { return m_imagesArray; }

    // The screen loaded: the import starts (it does not block) and "onboarding" is written.
    void viewDidLoad();
    // Seeds "CulpritLog" with every installed package the tweak database flags 3, when the
    // privacy policy was accepted; nothing is fetched otherwise.
    void importKnownCulprits();
    // Whether an import's answer is still awaited.
    bool importing() const { return m_importing; }

    static Overlay overlayFor(double position);
    // The page the skip button goes to, and the one continue goes to from `tag` (the pager
    // ignores a page it does not have).
    static int skipTarget() { return PageCount - 1; }
    static int continueTarget(int tag) { return tag + 1; }
    // The continue button on the last page.
    void closeWithSender();

signals:
    void segueRequested(const QString& identifier);
    void bannerRequested(const QString& title, int style);
    // An import ended, with or without a change.
    void importFinished();

private:
    // Appends the flag-3 records among the installed packages to "CulpritLog".
    void apply(const QList<QVariantMap>& records);

    pelloxServerController& m_service;
    ApiClient& m_api;
    std::unique_ptr<FirstRunAnswers> m_ownAnswers;
    FirstRunAnswers* m_answers;
    Now m_now;
    QStringList m_titleArray;
    QStringList m_subTitleArray;
    QStringList m_imagesArray;
    bool m_importing = false;
};

}  // namespace pellox
