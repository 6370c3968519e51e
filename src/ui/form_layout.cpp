/*
 * Computes control rectangles for a resized page and answers questions about the layout tables:
 * the tab sequence of one page, and the entry behind a name.
 */
#include "ui/form_layout.h"

#include <algorithm>

namespace tamblet::ui {
namespace {

// Position and length along one axis.
void anchorAxis(int& position, int& length, bool nearEdge, bool farEdge, int designExtent, int actualExtent) {
    const int growth = actualExtent - designExtent;
    // On a page widened from 734 to 834, a field anchored left and right grows from 692 to 792,
    // while a button anchored only right moves from 702 to 802.
    if (nearEdge && farEdge) length += growth;
    else if (farEdge) position += growth;
    else if (!nearEdge) position += growth / 2;  // anchored to neither edge: keeps its relative place
}

}  // namespace

Rect anchoredRect(const Rect& design, unsigned anchors, Size designPage, Size actualPage) {
    Rect rect = design;
    anchorAxis(rect.left, rect.width, anchors & kAnchorLeft, anchors & kAnchorRight, designPage.width, actualPage.width);
    anchorAxis(rect.top, rect.height, anchors & kAnchorTop, anchors & kAnchorBottom, designPage.height, actualPage.height);
    // A page smaller than its design gives negative growth, which can exceed a stretched control's
    // length.
    if (rect.width < 0) rect.width = 0;
    if (rect.height < 0) rect.height = 0;
    return rect;
}

std::vector<std::string_view> tabStops(std::span<const ControlLayout> page) {
    std::vector<const ControlLayout*> stops;
    for (const ControlLayout& control : page)
        if (control.tabOrder >= 0) stops.push_back(&control);
    // std::sort leaves the order of equal numbers open, so each stop of a page needs its own.
    std::sort(stops.begin(), stops.end(), [](const ControlLayout* a, const ControlLayout* b) { return a->tabOrder < b->tabOrder; });
    std::vector<std::string_view> names;
    for (const ControlLayout* stop : stops) names.push_back(stop->name);
    return names;
}

// The first match wins across all five tables, so a name must be unique over the tabs, not just
// within one. The result points into a constant table.
const ControlLayout* findControl(std::string_view name) {
    for (const ControlLayout& control : kExtractionTab)
        if (control.name == name) return &control;
    for (const ControlLayout& control : kPackagingTab)
        if (control.name == name) return &control;
    for (const ControlLayout& control : kPackFolderTab)
        if (control.name == name) return &control;
    for (const ControlLayout& control : kSoundsTab)
        if (control.name == name) return &control;
    for (const ControlLayout& control : kModTab)
        if (control.name == name) return &control;
    return nullptr;
}

}  // namespace tamblet::ui
