// A one-line label that ends in "…" where its text does not fit, and holds the whole text as
// its tooltip: the record bar's customer, whose name may be longer than the room the bar has.
#pragma once

#include <QLabel>
#include <QString>

class QPaintEvent;

namespace app {

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent);

    // Hides QLabel::setText: the tooltip follows the text, so the whole of it can be read
    // where the label cuts it.
    void setText(const QString& text);
    // What is drawn at the label's present width: the text, or its start and "…".
    QString Shown() const;

    // A long text must not hold the window wider than its other controls need.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace app
