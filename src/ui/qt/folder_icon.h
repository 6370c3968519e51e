#pragma once
// The folder buttons' glyph as a Qt icon, with its grey twin for the disabled state.
#include <QIcon>

#include "ui/folder_glyph.h"

namespace tamblet::ui {

QIcon folderIcon();

}  // namespace tamblet::ui
