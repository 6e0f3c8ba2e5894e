#pragma once

#include <QFont>
#include <QWidget>

class QLabel;
class QPushButton;

namespace pellox {

class OnboardingModel;
class OnboardingPager;

// The onboarding: three pages over the blue gradient, the page dots and the skip and continue
// buttons over them. It lays out and paints; the model decides what the overlay shows and imports
// the known culprits.
class onboardingViewController : public QWidget {
    Q_OBJECT
public:
    explicit onboardingViewController(OnboardingModel& model, QWidget* parent = nullptr);

    OnboardingPager* onboardingPager() const { return m_pager; }
    QPushButton* skipButton() const { return m_skip; }
    QPushButton* continueButton() const { return m_continue; }
    int continueTag() const { return m_continueTag; }
    int currentPage() const { return m_currentPage; }

    // Lato in the given face ("Heavy", "Bold" or "Regular") at `pixels`; the app's default font
    // in that weight when Lato is not installed.
    static QFont latoFont(const QString& face, int pixels);

    // Loads the screen: the import starts and "onboarding" is written.
    void viewDidLoad();

signals:
    void segueRequested(const QString& identifier);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateOverlay(double position);
    void handleContinue();

    OnboardingModel& m_model;
    OnboardingPager* m_pager;
    QWidget* m_overlay;
    QWidget* m_dots;
    QPushButton* m_skip;
    QPushButton* m_continue;
    int m_continueTag = 0;
    int m_currentPage = 0;
    bool m_continueCloses = false;
};

}  // namespace pellox
