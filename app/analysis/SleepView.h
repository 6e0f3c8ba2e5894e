#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "app/analysis/SleepModel.h"
#include "app/shell/Theme.h"

class QVBoxLayout;

namespace pellox {

// A sleep's drain as a row of the drain graph's segments, lit from the left in its colours.
class SleepBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int SegmentHeight = 10;
    static constexpr int SegmentsSpacing = 5;

    SleepBar(int lit, Appearance appearance, QWidget* parent = nullptr);
    int lit() const { return m_lit; }
    QSize sizeHint() const override { return {200, SegmentHeight}; }
    QSize minimumSizeHint() const override {
        return {10 * SleepModel::SegmentsPerBar, SegmentHeight};
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_lit;
    Appearance m_appearance;
};

// The analysis screen's sleep section, below the journal: a card for each of the newest sleeps with
// its drain as a bar, its duration, start, mode and wake source; an abnormal one is marked and
// followed by the changes before it, as a rise's are shown (a package's row opens its info). It
// lays out and paints; SleepModel decides.
class SleepView : public QWidget {
    Q_OBJECT
public:
    explicit SleepView(QWidget* parent = nullptr);

    // Builds the section anew from `model`, in the colours of `appearance`; hidden while empty.
    void present(const SleepModel& model, Appearance appearance);
    // The sleeps' cards, newest first, and the rows that open a package's info, in order.
    const std::vector<QWidget*>& cards() const { return m_cards; }
    const std::vector<QWidget*>& packageRows() const { return m_packageRows; }

signals:
    void packageTapped(const QString& package);

private:
    QWidget* card(const SleepModel::Sleep& sleep, Appearance appearance);

    QVBoxLayout* m_layout;
    std::vector<QWidget*> m_cards;
    std::vector<QWidget*> m_packageRows;
};

}  // namespace pellox
