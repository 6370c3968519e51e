#include "ui/qt/anchored_page.h"

namespace tamblet::ui {

void AnchoredPage::placeControls() {
    const Size actual{width(), height()};
    for (const ControlLayout& control : layout_) {
        QWidget* child = findChild<QWidget*>(QString::fromUtf8(control.name.data(), static_cast<int>(control.name.size())),
                                             Qt::FindDirectChildrenOnly);
        if (child == nullptr) continue;
        const Rect r = anchoredRect(control.rect, control.anchors, reference_, actual);
        child->setGeometry(r.left, r.top, r.width, r.height);
    }
}

void AnchoredPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (window()->size() == QSize(kClientSize.width, kClientSize.height)) reference_ = {width(), height()};
    placeControls();
}

}  // namespace tamblet::ui
