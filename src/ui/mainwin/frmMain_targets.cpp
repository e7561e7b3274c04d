// The main window's target list: the add and remove buttons, the folder button, and the run
// buttons that follow the list.
#include "ui/mainwin/frmMain.h"

#include "core/modCommon.h"
#include "core/modCommon_paths.h"
#include "core/targets/target_list.h"
#include "ui/controls/DirListBox.h"
#include "ui/controls/DriveListBox.h"
#include "ui/controls/FileListBox.h"
#include "ui/controls/PictureButton.h"
#include "ui/mainwin/frmMain_shared.h"
#include "ui/seam/Ui.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>

using namespace mainwin;

namespace {

// The hourglass over the whole application for the life of the scope.
class Hourglass {
public:
    Hourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QGuiApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass &) = delete;
    Hourglass &operator=(const Hourglass &) = delete;
};

} // namespace

void frmMain::connectTargets() {
    connect(btnOneAdd, &QAbstractButton::clicked, this, &frmMain::btnOneAdd_Click);
    connect(btnAllAdd, &QAbstractButton::clicked, this, &frmMain::btnAllAdd_Click);
    connect(btnOneDel, &QAbstractButton::clicked, this, &frmMain::btnOneDel_Click);
    connect(btnAllDel, &QAbstractButton::clicked, this, &frmMain::btnAllDel_Click);
    connect(btnDirCopy, &QAbstractButton::clicked, this, &frmMain::btnDirCopy_Click);
}

void frmMain::Targets_Add(bool onlySelected) {
    Hourglass hourglass;
    QString folder = dlbDirIn->path();
    if (!folder.endsWith(u'\\'))
        folder += u'\\';
    for (int i = 0; i < flbFileIn->listCount(); ++i) {
        if (onlySelected && !flbFileIn->selected(i))
            continue;
        const QString full = Target_Full(folder, flbFileIn->list(i));
        if (full.isEmpty())
            continue;
        // The limit comes first: at the limit even a file already listed shows the message.
        if (Target_AtLimit(ltbKaitouIn->count())) {
            Ui::instance().message(this, Target_LimitMessage(), kProgramName);
            break;
        }
        Kaitou_Add(full);
    }
    for (int i = 0; i < flbFileIn->listCount(); ++i)
        flbFileIn->setSelected(i, false);
    Btn_Enable();
}

void frmMain::btnOneAdd_Click() {
    Targets_Add(true);
}

void frmMain::btnAllAdd_Click() {
    Targets_Add(false);
}

void frmMain::Kaitou_Add(const QString &strPath) {
    const bool listed = Target_Listed(strPath, ltbKaitouIn->count(),
                                      [this](qsizetype i) { return ltbKaitouIn->item(int(i))->text(); });
    if (!listed)
        ltbKaitouIn->addItem(strPath);
}

void frmMain::btnOneDel_Click() {
    Target_RemoveWhere([this] { return ltbKaitouIn->count(); },
                       [this](int i) { return ltbKaitouIn->item(i)->isSelected(); },
                       [this](int i) { delete ltbKaitouIn->takeItem(i); });
    Btn_Enable();
}

void frmMain::btnAllDel_Click() {
    ltbKaitouIn->clear();
    Btn_Enable();
}

void frmMain::btnDirCopy_Click() {
    if (ltbKaitouIn->count() == 0)
        return;
    const QListWidgetItem *current = ltbKaitouIn->currentItem();
    const QString folder = Path_Parent(current ? current->text() : QString());
    // No current entry: the input side stays where it is.
    if (folder.isEmpty())
        return;
    dlbDriveIn->setDrive(folder);
    dlbDirIn->setPath(folder);
}

void frmMain::Btn_Enable() {
    const bool any = ltbKaitouIn->count() > 0;
    for (QPushButton *button : btnUnall)
        button->setEnabled(any);
    if (!any)
        m_common.strLzhName.clear();
}

void frmMain::Clear_Cbx() {
    for (int i = 0; i < flbFileIn->listCount(); ++i)
        flbFileIn->setSelected(i, false);
    ltbKaitouIn->clear();
    lstExec->clear();
    Btn_Enable();
}
