#include "core/dialogs/dialog_layout.h"

namespace tv {

ButtonRow buttonRow(int width, int okWidth, int okLeft, int cancelWidth) {
    ButtonRow row;
    if (width - 120 - okWidth > 0) {
        okLeft = width - 120 - okWidth;
        row.okLeft = okLeft;
    }
    // Measured from where the OK button stands now, moved or not.
    if (okLeft - 120 - cancelWidth > 0)
        row.cancelLeft = okLeft - 120 - cancelWidth;
    return row;
}

DefaultLayout defaultLayout(const DefaultLayoutInput &in) {
    DefaultLayout out;
    const int p = (in.height - in.pnlDownHeight) / 3;
    if (p > 0)
        out.panelHeight = p;
    const int w = in.width - 240;
    if (w > 0) {
        out.listWidth = w;
        const int w2 = w - in.lblDriveInLeft;
        if (w2 > 0)
            out.labelWidth = w2;
    }
    const int d = p - 250 - in.lblDriveInHeight - in.dlbDriveInHeight - in.txbDirInPathHeight;
    if (d > 0) {
        DefaultLayout::Lists lists;
        lists.dirTop = 150 + in.lblDriveInHeight + in.dlbDriveInHeight;
        lists.dirHeight = d;
        lists.pathTop = 200 + in.lblDriveInHeight + in.dlbDriveOutHeight + d;
        out.lists = lists;
    }
    out.buttons = buttonRow(in.width, in.btnOkWidth, in.btnOkLeft, in.btnCancelWidth);
    return out;
}

MkdirLayout mkdirLayout(const MkdirLayoutInput &in) {
    MkdirLayout out;
    if (in.lblMkdirGenDirLeft + 120 < in.width)
        out.tbxMkdirWidth = in.width - in.lblMkdirGenDirLeft - 120;
    out.buttons = buttonRow(in.width, in.btnOkWidth, in.btnOkLeft, in.btnCancelWidth);
    return out;
}

} // namespace tv
