// The record bar's customer label: drawn cut with "…" where it does not fit.
#include "elided_label.h"

#include <algorithm>

#include <QPainter>
#include <QStyle>

namespace app {

// Keeps the whole text in QLabel and its tooltip and cuts it only while painting, so each repaint
// fits it to the width of that moment.
ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void ElidedLabel::setText(const QString& text) {
    QLabel::setText(text);
    setToolTip(text);
}

QString ElidedLabel::Shown() const { return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()); }

QSize ElidedLabel::minimumSizeHint() const {
    const QSize whole = QLabel::minimumSizeHint();
    // Asks for four "…" widths at most; a text whose own hint is narrower keeps that, and the
    // height stays QLabel's.
    return {std::min(whole.width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4), whole.height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), alignment().toInt(), palette(), isEnabled(), Shown(),
                          foregroundRole());
}

}  // namespace app
