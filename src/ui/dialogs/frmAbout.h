#pragma once
// The About box: the program's name and version, what it does, an author credit, the icon and
// the archiver library's version when the library was found at start-up.

#include "ui/window/ModalForm.h"
#include "ui/window/TwipsPlacer.h"

struct ModCommon;
class Panel3D;
class ProgramPicture;
class QLabel;
class QPushButton;

class frmAbout : public ModalForm {
    Q_OBJECT
public:
    explicit frmAbout(ModCommon &common, QWidget *parent = nullptr);

    Panel3D *pnlAbout = nullptr;
    QLabel *lblAboutProgName = nullptr;
    QLabel *lblAboutVersion = nullptr;
    QLabel *lblName = nullptr;
    ProgramPicture *ImageAbout = nullptr;
    QLabel *lblAboutName = nullptr;
    QLabel *lblVer = nullptr;
    QPushButton *btnOk = nullptr;

    void Font_Apply();

private:
    ModCommon &m_common;
    TwipsPlacer m_placer{*this};
};
