/*
 * Paints the gauge from its last state, and asks for a repaint only when the per cent changes.
 */
#include "ui/qt/gauge_widget.h"

#include <QPainter>

namespace tamblet::ui {

void GaugeWidget::setState(const GaugeState& state) {
    if (state.position == state_.position && state.minimum == state_.minimum && state.maximum == state_.maximum) return;
    const bool looksDifferent = state.percent() != state_.percent();
    state_ = state;
    if (looksDifferent) update();
}

void GaugeWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // drawRect reaches one pixel further right and down.
    const QRect outline = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), Qt::white);
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    // 200 pixels wide leaves 198 inside the border; at 33 per cent, 6534 / 100 fills 65.
    const int filled = inside.width() * state_.percent() / 100;
    if (filled > 0) painter.fillRect(QRect(inside.left(), inside.top(), filled, inside.height()), QColor(0x80, 0x80, 0x80));
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawRect(outline);
}

}  // namespace tamblet::ui
