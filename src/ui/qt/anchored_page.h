#pragma once
// A tab page that places its controls from the design table and keeps each
// at its distance to the anchored edges when the page changes size.
#include <QWidget>
#include <span>

#include "ui/form_layout.h"

namespace tamblet::ui {

class AnchoredPage final : public QWidget {
public:
    AnchoredPage(std::span<const ControlLayout> layout, QWidget* parent = nullptr)
        : QWidget(parent), layout_(layout) {}
    // Places every child whose object name is in the table.
    void placeControls();
    // Tab and Shift+Tab walk the table's stops in their order, buttons
    // included; no other child is reached by Tab, and no list or log keeps the
    // Tab key for itself.
    void applyTabOrder();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::span<const ControlLayout> layout_;
    // The page's size while the window has its design size: the size at
    // which every control stands exactly where the design table says.
    Size reference_ = kPageSize;
};

}  // namespace tamblet::ui
