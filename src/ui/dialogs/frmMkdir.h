#pragma once
// The new-folder dialog: makes one folder inside the main window's output folder and moves
// the output side into it.

#include "ui/window/ModalForm.h"
#include "ui/window/TwipsPlacer.h"

#include <functional>

struct ModCommon;
class DirListBox;
class Panel3D;
class QLabel;
class QLineEdit;
class QPushButton;

class frmMkdir : public ModalForm {
    Q_OBJECT
public:
    // dlbDirOut: the main window's output folder list; pathCheck: its Path_Check.
    frmMkdir(ModCommon &common, DirListBox &dlbDirOut, std::function<void()> pathCheck,
             QWidget *parent = nullptr);

    // The name test: false after it has shown "フォルダ名には￥は使用できません".
    bool Dir_Check(const QString &strName);

    QString strGenDir;
    int intHeight = 0; // the client's height in twips, kept by the layout

    Panel3D *pnlMkdirUp = nullptr;
    QLabel *lblMkdirGen = nullptr;
    QLabel *lblMkdirGenDir = nullptr;
    QLabel *lblMkdirName = nullptr;
    QLineEdit *tbxMkdir = nullptr;
    Panel3D *pnlMkdirDown = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnOk = nullptr;

    void Font_Apply();
    QRect twipsGeometry(const QWidget *control) const { return m_placer.geometry(control); }

protected:
    void Form_Activate() override;
    void escapePressed() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Form_Resize();
    void btnOk_Click();

    ModCommon &m_common;
    DirListBox &m_dlbDirOut;
    std::function<void()> m_pathCheck;
    TwipsPlacer m_placer{*this};
};
