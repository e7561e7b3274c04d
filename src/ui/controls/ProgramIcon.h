#pragma once
// The program's picture, drawn rather than shipped as a file: the main window's icon and the
// About box's picture are the same drawing.

#include <QIcon>
#include <QPixmap>

namespace controls {

// The picture at size x size pixels.
QPixmap programPicture(int size);
// The picture at the sizes a window system asks for.
QIcon programIcon();

} // namespace controls
