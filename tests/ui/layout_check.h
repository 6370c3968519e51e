#pragma once
// Checks the controls of a tab page against the layout table, for the page's
// size now: anchored edges keep their distance, labels fit their caption.
#include <QString>
#include <QWidget>
#include <span>

#include "ui/form_layout.h"

namespace tamblet::testing {

// "" when every control of table stands where the table puts it on page
// (designed at designPage); otherwise the first control that does not, and where it stands.
inline QString layoutMismatch(const QWidget& page, std::span<const ui::ControlLayout> table, QSize designPage) {
    const ui::Size actual{page.width(), page.height()};
    for (const ui::ControlLayout& control : table) {
        const QString name = QString::fromUtf8(control.name.data(), int(control.name.size()));
        const auto* widget = page.findChild<const QWidget*>(name);
        if (widget == nullptr) return name + QStringLiteral(" is missing");
        const ui::Rect r = ui::anchoredRect(control.rect, control.anchors, {designPage.width(), designPage.height()}, actual);
        const QRect g = widget->geometry();
        const bool fits = control.autoSize  // a label fits its caption: at least its design width
                              ? g.x() == r.left && g.y() == r.top && g.width() >= r.width
                              : g == QRect(r.left, r.top, r.width, r.height);
        if (!fits)
            return QStringLiteral("%1 at %2,%3 %4x%5 on a page of %6x%7, expected %8,%9 %10x%11")
                .arg(name).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).arg(actual.width).arg(actual.height)
                .arg(r.left).arg(r.top).arg(r.width).arg(r.height);
    }
    return {};
}

}  // namespace tamblet::testing
