// The program's style and Qt's own reader of the PNG pictures the program carries.
#pragma once

#include <QImage>
#include <QStyle>

class QString;

namespace ui::detail {

// Qt's classic Windows style (its frames take the program's colours untinted), whose record
// bar moves and find field clear button are Qt's own pictures whatever the desktop's icon
// theme. The caller owns it (QApplication::setStyle takes it).
QStyle* MakeProgramStyle();

// A PNG file or resource read by Qt's own PNG reader alone; a null image when it cannot be.
QImage ReadPng(const QString& path);

}  // namespace ui::detail
