#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "app/analysis/ChangesModel.h"
#include "app/shell/Theme.h"

class QLabel;
class QVBoxLayout;

namespace pellox {

// The analysis screen's journal section, below the culprits: under each rise "What changed before
// this rise", each suspect with its kind's symbol, its versions and time (a package's row opens its
// info), then the idle drain per kernel release. It lays out and paints; ChangesModel decides.
class ChangesView : public QWidget {
    Q_OBJECT
public:
    explicit ChangesView(QWidget* parent = nullptr);

    // Builds the section anew from `model`, in the colours of `appearance`; hidden while empty.
    void present(const ChangesModel& model, Appearance appearance);
    // The rows that open a package's info, in order.
    const std::vector<QWidget*>& packageRows() const { return m_packageRows; }

signals:
    void packageTapped(const QString& package);

private:
    QWidget* row(const QString& symbol, const QString& text, const QString& detail,
                 Appearance appearance, const QString& package = {});

    QVBoxLayout* m_layout;
    std::vector<QWidget*> m_packageRows;
};

}  // namespace pellox
