// The main window's events as its frame keeper needs them: the stored frame is fitted and the
// stored state asked for as the window system answers.
#include "ui/mainwin/frmMain.h"

#include "ui/window/FrameKeeper.h"

bool frmMain::event(QEvent *event) {
    const bool handled = QMainWindow::event(event);
    if (m_frame)
        m_frame->windowEvent(event);
    return handled;
}
