#include "ui/qt/anchored_page.h"

#include <QAbstractItemView>
#include <QPlainTextEdit>

#include <algorithm>

namespace tamblet::ui {

void AnchoredPage::placeControls() {
    const Size actual{width(), height()};
    for (const ControlLayout& control : layout_) {
        QWidget* child = findChild<QWidget*>(QString::fromUtf8(control.name.data(), static_cast<int>(control.name.size())),
                                             Qt::FindDirectChildrenOnly);
        if (child == nullptr) continue;
        Rect r = anchoredRect(control.rect, control.anchors, reference_, actual);
        if (control.autoSize) {
            const QSize fits = child->sizeHint();
            r.width = std::max(r.width, fits.width());
            r.height = std::max(r.height, fits.height());
        }
        child->setGeometry(r.left, r.top, r.width, r.height);
    }
}

void AnchoredPage::applyTabOrder() {
    const auto child = [this](std::string_view name) {
        return findChild<QWidget*>(QString::fromUtf8(name.data(), static_cast<int>(name.size())), Qt::FindDirectChildrenOnly);
    };
    for (const ControlLayout& control : layout_)
        if (QWidget* widget = child(control.name); widget != nullptr && control.tabOrder < 0)
            widget->setFocusPolicy(static_cast<Qt::FocusPolicy>(widget->focusPolicy() & ~Qt::TabFocus));
    QWidget* previous = nullptr;
    for (const std::string_view name : tabStops(layout_)) {
        QWidget* widget = child(name);
        if (widget == nullptr) continue;
        widget->setFocusPolicy(Qt::StrongFocus);
        if (auto* log = qobject_cast<QPlainTextEdit*>(widget)) log->setTabChangesFocus(true);
        if (auto* list = qobject_cast<QAbstractItemView*>(widget)) list->setTabKeyNavigation(false);
        if (previous != nullptr) setTabOrder(previous, widget);
        previous = widget;
    }
}

void AnchoredPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The pages of one tab control share their size: a page not shown yet
    // takes the reference from the one that is. A hidden page's size may be
    // stale (a late resize event of a page never shown), so only a shown page counts.
    if (isVisible() && window()->size() == QSize(kClientSize.width, kClientSize.height))
        for (AnchoredPage* page : parentWidget()->findChildren<AnchoredPage*>(Qt::FindDirectChildrenOnly))
            page->reference_ = {width(), height()};
    placeControls();
}

}  // namespace tamblet::ui
