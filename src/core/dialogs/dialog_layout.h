#pragma once
// The layouts of the sizeable dialogs as plain computations in twips: from the client size
// and the current sizes of the controls they read, the geometry that changes. A step the
// window is too small for is left out (its optional is empty) and the controls keep their
// last values.

#include <optional>

namespace tv {

// The two buttons at the right edge of a bottom panel: "設定"/"実行" 120 twips from the edge,
// "ｷｬﾝｾﾙ" 120 twips to its left.
struct ButtonRow {
    std::optional<int> okLeft;
    std::optional<int> cancelLeft;
};
// okLeft is the OK button's current left, used when the width leaves it where it was.
ButtonRow buttonRow(int width, int okWidth, int okLeft, int cancelWidth);

struct DefaultLayoutInput {
    int width = 0;  // client area W
    int height = 0; // client area H
    int pnlDownHeight = 615;
    int lblDriveInLeft = 360;
    int lblDriveInHeight = 0;
    int dlbDriveInHeight = 0;
    int dlbDriveOutHeight = 0;
    int txbDirInPathHeight = 0;
    int btnOkWidth = 1095;
    int btnOkLeft = 3600;
    int btnCancelWidth = 1095;
};

struct DefaultLayout {
    std::optional<int> panelHeight; // P, each of the three panels
    std::optional<int> listWidth;   // w: drive list, folder list and text box of every panel, lblDriveTmp
    std::optional<int> labelWidth;  // w2: lblDriveIn and lblDriveOut
    struct Lists {
        int dirTop = 0;    // the three folder lists
        int dirHeight = 0; // D
        int pathTop = 0;   // the three text boxes
    };
    std::optional<Lists> lists;
    ButtonRow buttons;
};

DefaultLayout defaultLayout(const DefaultLayoutInput &in);

struct MkdirLayoutInput {
    int width = 0; // client area W
    int lblMkdirGenDirLeft = 2400;
    int btnOkWidth = 1095;
    int btnOkLeft = 3360;
    int btnCancelWidth = 1095;
};

struct MkdirLayout {
    std::optional<int> tbxMkdirWidth;
    ButtonRow buttons;
};

MkdirLayout mkdirLayout(const MkdirLayoutInput &in);

} // namespace tv
