/*
 * The whole text is kept apart from the shown one, so each resize cuts afresh from the original
 * and a wider label gets its words back.
 */
#include "ui/qt/elided_label.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace tamblet::ui {

void ElidedLabel::setFullText(const QString& text) {
    full_ = text;
    elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

// Each line cut to the width on its own.
void ElidedLabel::elide() {
    QStringList lines = full_.split(QLatin1Char('\n'));
    for (QString& line : lines) line = fontMetrics().elidedText(line, Qt::ElideRight, contentsRect().width());
    const QString shown = lines.join(QLatin1Char('\n'));
    setText(shown);
    // The tooltip goes when nothing was cut.
    setToolTip(shown == full_ ? QString() : full_);
}

}  // namespace tamblet::ui
