#include "ui/mainwin/frmMain.h"

#include "core/mainwin_layout.h"
#include "core/modCommon_paths.h"
#include "core/settings_store.h"
#include "core/twips.h"
#include "drives/drives.h"
#include "ui/controls/DirListBox.h"
#include "ui/controls/DriveListBox.h"
#include "ui/controls/FileListBox.h"
#include "ui/controls/Panel3D.h"
#include "ui/controls/PictureButton.h"
#include "ui/controls/look.h"
#include "ui/seam/Ui.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <optional>

namespace {

const QString kProgramName = QStringLiteral("Tresvan");
const QString kDriveInCaption = QStringLiteral("圧縮対象ファイル名");
const QString kDriveOutCaption = QStringLiteral("圧縮ﾌｧｲﾙ格納ﾌｫﾙﾀﾞ名");

// The client area the window is laid out for before its size is restored, in twips.
constexpr int kClientWidth = 6225;
constexpr int kClientHeight = 4965;

// Positions and sizes far beyond any screen are treated as missing: they come from a damaged
// store, and converting them to pixels would overflow.
constexpr double kLargestTwips = 1.0e7;

std::optional<double> readTwips(const QString &key)
{
    const std::optional<float> value = SettingsStore::readSingle(key);
    if (!value || !std::isfinite(*value) || std::fabs(*value) > kLargestTwips)
        return std::nullopt;
    return *value;
}

// The window's icon, drawn in a 32 x 32 grid: a green chevron dropping into a brown carton,
// the picture of files going into an archive.
QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 32.0, size / 32.0);
        painter.setPen(QPen(QColor(96, 56, 16), 1.5));
        painter.setBrush(QColor(214, 164, 96));
        painter.drawRect(QRectF(4, 15, 24, 14));
        painter.setBrush(QColor(190, 138, 72));
        painter.drawPolygon(QPolygonF({{4, 15}, {0.5, 10.5}, {10, 10.5}, {13, 15}}));
        painter.drawPolygon(QPolygonF({{28, 15}, {31.5, 10.5}, {22, 10.5}, {19, 15}}));
        painter.setPen(QPen(QColor(0, 96, 0), 1.2));
        painter.setBrush(QColor(0, 192, 0));
        painter.drawPolygon(QPolygonF({{9, 2}, {16, 9}, {23, 2}, {23, 8}, {16, 15}, {9, 8}}));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

// The menu bar wraps onto as many rows as the window's width needs, as a Windows menu bar
// does, instead of hiding the items that do not fit behind an extension button. Each row is
// a menu bar of its own; the items are measured once with a bar's own style and font.
class MenuRows : public QWidget {
public:
    MenuRows(const QList<QAction *> &items, QWidget *parent) : QWidget(parent), m_items(items)
    {
        setObjectName(QStringLiteral("menuRows"));
        // The menus keep the desktop's font: pin every attribute so the window's does not reach them.
        QFont menuFont = QApplication::font("QMenuBar");
        menuFont.setResolveMask(QFont::AllPropertiesResolved);
        setFont(menuFont);
        measure();
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QList<QMenuBar *> rows() const
    {
        QList<QMenuBar *> shown;
        for (QMenuBar *bar : m_bars)
            if (!bar->isHidden())
                shown << bar;
        return shown;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(split(width).size()) * m_rowHeight; }
    QSize sizeHint() const override { return {m_right.isEmpty() ? 0 : m_right.last(), m_rowHeight}; }
    QSize minimumSizeHint() const override { return {0, m_rowHeight}; }

protected:
    void resizeEvent(QResizeEvent *) override { flow(); }

private:
    // Left and right edges of every item on one unbounded bar, its row height and margin.
    void measure()
    {
        QMenuBar probe;
        probe.setFont(font());
        for (const QAction *item : m_items)
            probe.addAction(item->text());
        probe.resize(1 << 20, 100);
        for (QAction *item : probe.actions()) {
            const QRect r = probe.actionGeometry(item);
            m_left << r.left();
            m_right << r.left() + r.width();
        }
        m_rowHeight = probe.sizeHint().height();
        m_margin = probe.style()->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, &probe);
    }

    // The index of the first item of each row: a row takes items while they fit the width,
    // and at least one.
    QList<int> split(int width) const
    {
        QList<int> starts;
        if (m_items.isEmpty())
            return starts;
        const int start = m_left.first();
        starts << 0;
        for (int i = 1; i < m_items.size(); ++i) {
            if (start + m_right[i] - m_left[starts.last()] + m_margin > width)
                starts << i;
        }
        return starts;
    }

    void flow()
    {
        const QList<int> starts = split(width());
        while (m_bars.size() < starts.size()) {
            auto *bar = new QMenuBar(this);
            bar->setObjectName(QStringLiteral("menuRow%1").arg(m_bars.size()));
            m_bars << bar;
        }
        if (starts != m_starts) {
            for (QMenuBar *bar : m_bars)
                for (QAction *item : bar->actions())
                    bar->removeAction(item);
            for (qsizetype row = 0; row < starts.size(); ++row) {
                const int end = row + 1 < starts.size() ? starts[row + 1] : int(m_items.size());
                m_bars[row]->addActions(m_items.mid(starts[row], end - starts[row]));
            }
            m_starts = starts;
        }
        for (qsizetype row = 0; row < m_bars.size(); ++row) {
            m_bars[row]->setGeometry(0, int(row) * m_rowHeight, width(), m_rowHeight);
            m_bars[row]->setVisible(row < starts.size());
        }
    }

    QList<QAction *> m_items;
    QList<int> m_left, m_right;
    int m_rowHeight = 0;
    int m_margin = 0;
    QList<QMenuBar *> m_bars;
    QList<int> m_starts;
};

frmMain::frmMain(ModCommon &common, QWidget *parent) : QMainWindow(parent), m_common(common)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(programIcon());
    createControls();
    createMenus();
    chainTabOrder();
    m_frameWatch = new QTimer(this);
    m_frameWatch->setInterval(50);
    connect(m_frameWatch, &QTimer::timeout, this, [this] {
        // Without a window manager there is no frame to wait for.
        settleRestore(++m_frameWatchTicks > 60);
    });
    const double d = dpi();
    const int width = tv::twipsToPixels(kClientWidth, d);
    resize(width, tv::twipsToPixels(kClientHeight, d) + m_menuRows->heightForWidth(width));
}

frmMain::~frmMain() = default;

double frmMain::dpi() const
{
    const QScreen *s = screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInch() : 96.0;
}

// ---------------------------------------------------------------------------------------------
// Control tree

void frmMain::createControls()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);

    auto named = [](auto *widget, const QString &name) {
        widget->setObjectName(name);
        return widget;
    };

    pnlDown = named(new Panel3D(m_client), QStringLiteral("pnlDown"));
    place(pnlDown, {0, 0, kClientWidth, 630});
    const QString runCaptions[3] = {QStringLiteral("Solvan圧縮"), QStringLiteral("通常圧縮"),
                                    QStringLiteral("FileN圧縮")};
    for (int i = 0; i < 3; ++i) {
        btnUnall[i] = named(new QPushButton(runCaptions[i], pnlDown), QStringLiteral("btnUnall(%1)").arg(i));
        place(btnUnall[i], {120 + 1200 * i, 120, 1200, 375});
    }
    // Shown by the start-up once the window is ready.
    btnUnall[2]->setVisible(false);
    btnCancel = named(new QPushButton(QStringLiteral("圧縮中断"), pnlDown), QStringLiteral("btnCancel"));
    place(btnCancel, {4920, 120, 1200, 375});

    using Picture = PictureButton::Picture;
    pnlLeft = named(new Panel3D(m_client), QStringLiteral("pnlLeft"));
    place(pnlLeft, {0, 630, 3135, kClientHeight - 630});
    // No buddy is ever set, so an "&" in the caption shows as itself.
    lblDriveIn = named(new QLabel(kDriveInCaption, pnlLeft), QStringLiteral("lblDriveIn"));
    lblDriveIn->setTextFormat(Qt::PlainText);
    place(lblDriveIn, {120, 45, 0, 0});
    fitToText(lblDriveIn);
    btnDirOutCopy = named(new PictureButton(Picture::ChevronRightCyan, pnlLeft), QStringLiteral("btnDirOutCopy"));
    place(btnDirOutCopy, {2520, 10, 375, 250});
    dlbDriveIn = named(new DriveListBox(pnlLeft), QStringLiteral("dlbDriveIn"));
    place(dlbDriveIn, {120, 285, 2775, 315});
    dlbDirIn = named(new DirListBox(pnlLeft), QStringLiteral("dlbDirIn"));
    place(dlbDirIn, {120, 720, 2775, 930});
    flbFileIn = named(new FileListBox(pnlLeft), QStringLiteral("flbFileIn"));
    place(flbFileIn, {120, 1800, 2775, 840});
    btnOneAdd = named(new PictureButton(Picture::ChevronDownGreen, pnlLeft), QStringLiteral("btnOneAdd"));
    place(btnOneAdd, {120, 2880, 495, 375});
    btnAllAdd = named(new PictureButton(Picture::TwoChevronsDownGreen, pnlLeft), QStringLiteral("btnAllAdd"));
    place(btnAllAdd, {720, 2880, 495, 375});
    btnOneDel = named(new PictureButton(Picture::CrossRed, pnlLeft), QStringLiteral("btnOneDel"));
    place(btnOneDel, {1320, 2880, 495, 375});
    btnAllDel = named(new PictureButton(Picture::TwoCrossesRed, pnlLeft), QStringLiteral("btnAllDel"));
    place(btnAllDel, {1920, 2880, 495, 375});
    btnDirCopy = named(new PictureButton(Picture::ChevronUpCyan, pnlLeft), QStringLiteral("btnDirCopy"));
    place(btnDirCopy, {2640, 2880, 375, 255});
    ltbKaitouIn = named(new QListWidget(pnlLeft), QStringLiteral("ltbKaitouIn"));
    ltbKaitouIn->setSelectionMode(QAbstractItemView::ExtendedSelection);
    controls::useListColours(ltbKaitouIn);
    place(ltbKaitouIn, {120, 3360, 2775, 840});

    pnlRight = named(new Panel3D(m_client), QStringLiteral("pnlRight"));
    place(pnlRight, {3135, 630, 3075, kClientHeight - 630});
    btnDirInCopy = named(new PictureButton(Picture::ChevronLeftCyan, pnlRight), QStringLiteral("btnDirInCopy"));
    place(btnDirInCopy, {120, 10, 375, 250});
    lblDriveOut = named(new QLabel(kDriveOutCaption, pnlRight), QStringLiteral("lblDriveOut"));
    lblDriveOut->setTextFormat(Qt::PlainText);
    place(lblDriveOut, {600, 45, 0, 0});
    fitToText(lblDriveOut);
    dlbDriveOut = named(new DriveListBox(pnlRight), QStringLiteral("dlbDriveOut"));
    place(dlbDriveOut, {120, 280, 2775, 315});
    dlbDirOut = named(new DirListBox(pnlRight), QStringLiteral("dlbDirOut"));
    place(dlbDirOut, {120, 720, 2775, 930});
    txbDirOutPath = named(new QLineEdit(pnlRight), QStringLiteral("txbDirOutPath"));
    txbDirOutPath->setReadOnly(true);
    controls::useListColours(txbDirOutPath);
    place(txbDirOutPath, {120, 1800, 2775, 375});
    lstExec = named(new QListWidget(pnlRight), QStringLiteral("lstExec"));
    controls::useListColours(lstExec);
    place(lstExec, {120, 2280, 2775, 1815});

    connect(dlbDriveIn, &DriveListBox::changed, this, &frmMain::dlbDriveIn_Change);
    connect(dlbDriveOut, &DriveListBox::changed, this, &frmMain::dlbDriveOut_Change);
    connect(dlbDirIn, &DirListBox::changed, this, &frmMain::dlbDirIn_Change);
    connect(dlbDirOut, &DirListBox::changed, this, &frmMain::dlbDirOut_Change);
    connect(dlbDriveIn, &DriveListBox::keyPressed, this, [this](int code) { dlbDrive_KeyPress(dlbDirIn, code); });
    connect(dlbDriveOut, &DriveListBox::keyPressed, this, [this](int code) { dlbDrive_KeyPress(dlbDirOut, code); });
    connect(dlbDirIn, &DirListBox::keyPressed, this, [this](int code) { dlbDir_KeyPress(dlbDirIn, code); });
    connect(dlbDirOut, &DirListBox::keyPressed, this, [this](int code) { dlbDir_KeyPress(dlbDirOut, code); });
    connect(btnDirOutCopy, &QAbstractButton::clicked, this, &frmMain::btnDirOutCopy_Click);
    connect(btnDirInCopy, &QAbstractButton::clicked, this, &frmMain::btnDirInCopy_Click);

    // The menu shortcuts act wherever the focus is: no control may claim their keys.
    for (QWidget *control : m_client->findChildren<QWidget *>())
        control->installEventFilter(this);
    m_client->installEventFilter(this);
}

void frmMain::createMenus()
{
    auto item = [](QAction *action, const QString &name) {
        action->setObjectName(name);
        return action;
    };
    auto shortcut = [](QAction *action, const QKeySequence &keys) {
        action->setShortcut(keys);
        action->setShortcutContext(Qt::ApplicationShortcut);
        return action;
    };

    mnuExit = item(new QAction(QStringLiteral("E(&x)it"), this), QStringLiteral("mnuExit"));
    mnuFont = item(new QAction(QStringLiteral("Fon(&t)"), this), QStringLiteral("mnuFont"));
    mnuFile = new QMenu(QStringLiteral("(&F)ile"), this);
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuOpen = shortcut(item(mnuFile->addAction(QStringLiteral("(&O)pen")), QStringLiteral("mnuOpen")),
                       QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuSave = shortcut(item(mnuFile->addAction(QStringLiteral("(&S)ave")), QStringLiteral("mnuSave")),
                       QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuSaveAs = shortcut(item(mnuFile->addAction(QStringLiteral("Save(&A)s")), QStringLiteral("mnuSaveAs")),
                         QKeySequence(Qt::CTRL | Qt::Key_A));
    mnuLog = new QMenu(QStringLiteral("(&L)og"), this);
    mnuLog->setObjectName(QStringLiteral("mnuLog"));
    mnuLogCopy = item(mnuLog->addAction(QStringLiteral("Log(&C)opy")), QStringLiteral("mnuLogCopy"));
    mnuLogSave = item(mnuLog->addAction(QStringLiteral("Log(&S)ave")), QStringLiteral("mnuLogSave"));
    mnuOption = item(new QAction(QStringLiteral("(&O)ption"), this), QStringLiteral("mnuOption"));
    mnuDefault = item(new QAction(QStringLiteral("(&D)efault"), this), QStringLiteral("mnuDefault"));
    mnuName = item(new QAction(QStringLiteral("File(&N)ame"), this), QStringLiteral("mnuName"));
    mnuMkdir = item(new QAction(QStringLiteral("M(&k)dir"), this), QStringLiteral("mnuMkdir"));
    mnuHelp = item(new QAction(QStringLiteral("(&H)elp"), this), QStringLiteral("mnuHelp"));
    mnuAbout = item(new QAction(QStringLiteral("(&A)bout"), this), QStringLiteral("mnuAbout"));

    m_menuRows = new MenuRows({mnuExit, mnuFont, mnuFile->menuAction(), mnuLog->menuAction(), mnuOption,
                               mnuDefault, mnuName, mnuMkdir, mnuHelp, mnuAbout},
                              this);
    setMenuWidget(m_menuRows);

    connect(mnuExit, &QAction::triggered, this, &QWidget::close);
}

void frmMain::chainTabOrder()
{
    // The three small folder-copy buttons are reached last.
    const QList<QWidget *> order{dlbDriveIn,   dlbDirIn,      flbFileIn, btnOneAdd,    btnAllAdd,    btnOneDel,
                                 btnAllDel,    ltbKaitouIn,   dlbDriveOut, dlbDirOut,  txbDirOutPath, lstExec,
                                 btnUnall[0],  btnUnall[1],   btnUnall[2], btnCancel,  btnDirOutCopy, btnDirInCopy,
                                 btnDirCopy};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// ---------------------------------------------------------------------------------------------
// Geometry in twips

QList<QMenuBar *> frmMain::menuRows() const { return m_menuRows->rows(); }

QRect frmMain::twipsGeometry(const QWidget *control) const { return m_twips.value(control); }

void frmMain::place(QWidget *control, const QRect &twips)
{
    m_twips.insert(control, twips);
    control->setGeometry(tv::twipsToPixels(twips, dpi()));
}

void frmMain::setTwipsSize(QWidget *control, int width, int height)
{
    QRect r = m_twips.value(control);
    r.setSize(QSize(width, height));
    place(control, r);
}

void frmMain::fitToText(QLabel *label)
{
    const QSize hint = label->sizeHint();
    setTwipsSize(label, tv::pixelsToTwips(hint.width(), dpi()), tv::pixelsToTwips(hint.height(), dpi()));
}

void frmMain::Form_Resize()
{
    const double d = dpi();
    tv::MainLayoutInput in;
    in.width = tv::pixelsToTwips(m_client->width(), d);
    in.height = tv::pixelsToTwips(m_client->height(), d);
    in.pnlDownHeight = m_twips.value(pnlDown).height();
    in.pnlLeftHeight = m_twips.value(pnlLeft).height();
    in.lblDriveInHeight = m_twips.value(lblDriveIn).height();
    in.dlbDriveInHeight = m_twips.value(dlbDriveIn).height();
    in.btnAllDelHeight = m_twips.value(btnAllDel).height();
    in.lblDriveOutHeight = m_twips.value(lblDriveOut).height();
    in.dlbDriveOutHeight = m_twips.value(dlbDriveOut).height();
    in.txbDirOutPathHeight = m_twips.value(txbDirOutPath).height();
    in.btnDirOutCopyWidth = m_twips.value(btnDirOutCopy).width();
    in.btnCancelWidth = m_twips.value(btnCancel).width();
    const tv::MainLayout out = tv::mainLayout(in);

    auto update = [this](QWidget *control, auto change) {
        QRect r = m_twips.value(control);
        change(r);
        place(control, r);
    };

    // The docked panels: pnlDown across the top, the two sides one after the other below it.
    update(pnlDown, [&](QRect &r) { r.setRect(0, 0, out.pnlDownWidth, in.pnlDownHeight); });
    update(pnlLeft, [&](QRect &r) { r.setRect(0, in.pnlDownHeight, out.half, out.A); });
    update(pnlRight, [&](QRect &r) { r.setRect(out.half, in.pnlDownHeight, out.half, out.A); });

    if (out.listWidth) {
        for (QWidget *control : {static_cast<QWidget *>(dlbDriveIn), static_cast<QWidget *>(dlbDirIn),
                                 static_cast<QWidget *>(flbFileIn), static_cast<QWidget *>(ltbKaitouIn),
                                 static_cast<QWidget *>(dlbDriveOut), static_cast<QWidget *>(dlbDirOut),
                                 static_cast<QWidget *>(txbDirOutPath), static_cast<QWidget *>(lstExec)})
            update(control, [&](QRect &r) { r.setWidth(*out.listWidth); });
    }
    if (out.copyButtonsLeft) {
        update(btnDirOutCopy, [&](QRect &r) { r.moveLeft(*out.copyButtonsLeft); });
        update(btnDirCopy, [&](QRect &r) { r.moveLeft(*out.copyButtonsLeft); });
    }
    if (out.input) {
        const tv::MainLayoutInputColumn &c = *out.input;
        auto top = [](int value) { return [value](QRect &r) { r.moveTop(value); }; };
        auto topHeight = [](int value, int height) {
            return [value, height](QRect &r) {
                r.moveTop(value);
                r.setHeight(height);
            };
        };
        update(lblDriveIn, top(c.lblDriveInTop));
        update(dlbDriveIn, top(c.dlbDriveInTop));
        update(dlbDirIn, topHeight(c.dlbDirInTop, c.r));
        update(flbFileIn, topHeight(c.flbFileInTop, c.r));
        for (QWidget *button : {btnOneAdd, btnAllAdd, btnOneDel, btnAllDel, btnDirCopy})
            update(button, top(c.buttonsTop));
        update(ltbKaitouIn, topHeight(c.ltbKaitouInTop, c.r));
    }
    if (out.output) {
        const tv::MainLayoutOutputColumn &c = *out.output;
        auto top = [](int value) { return [value](QRect &r) { r.moveTop(value); }; };
        update(lblDriveOut, top(c.lblDriveOutTop));
        update(dlbDriveOut, top(c.dlbDriveOutTop));
        update(dlbDirOut, [&](QRect &r) {
            r.moveTop(c.dlbDirOutTop);
            r.setHeight(c.r2);
        });
        update(txbDirOutPath, top(c.txbDirOutPathTop));
        update(lstExec, [&](QRect &r) {
            r.moveTop(c.lstExecTop);
            r.setHeight(c.r2);
        });
    }
    if (out.btnCancelLeft)
        update(btnCancel, [&](QRect &r) { r.moveLeft(*out.btnCancelLeft); });
}

// ---------------------------------------------------------------------------------------------
// Public routines

void frmMain::Path_Check()
{
    dlbDirIn->refresh();
    dlbDirOut->refresh();
    flbFileIn->refresh();
}

void frmMain::FreeLabel_Upd()
{
    lblDriveOut->setText(kDriveOutCaption + Disk_Free(dlbDriveOut->drive()));
    fitToText(lblDriveOut);
    lblDriveOut->repaint();
}

void frmMain::Btn_Enable()
{
    const bool any = ltbKaitouIn->count() > 0;
    for (QPushButton *button : btnUnall)
        button->setEnabled(any);
    if (!any)
        m_common.strLzhName.clear();
}

void frmMain::HiddnSet()
{
    const bool show = m_common.Hiddn != 0;
    flbFileIn->setShowHidden(show);
    flbFileIn->setShowSystem(show);
    flbFileIn->refresh();
}

void frmMain::Clear_Cbx()
{
    for (int i = 0; i < flbFileIn->listCount(); ++i)
        flbFileIn->setSelected(i, false);
    ltbKaitouIn->clear();
    lstExec->clear();
    Btn_Enable();
}

void frmMain::Font_Apply()
{
    hide();
    const QList<QWidget *> order{this,        pnlDown,     btnUnall[0], btnUnall[1], btnUnall[2], btnCancel,
                                 pnlLeft,     lblDriveIn,  dlbDriveIn,  dlbDirIn,    flbFileIn,   ltbKaitouIn,
                                 pnlRight,    lblDriveOut, dlbDriveOut, dlbDirOut,   txbDirOutPath, lstExec};
    for (QWidget *control : order) {
        QFont font = control->font();
        font.setFamily(m_common.Font_Name);
        // A size the font cannot take (0 or less from a damaged store) is skipped.
        if (m_common.Font_Size > 0)
            font.setPointSize(m_common.Font_Size);
        font.setBold(m_common.Font_Bold);
        font.setItalic(m_common.Font_Italic);
        control->setFont(font);
    }
    // Labels and drive lists take the height of their new font.
    fitToText(lblDriveIn);
    fitToText(lblDriveOut);
    for (DriveListBox *drive : {dlbDriveIn, dlbDriveOut})
        setTwipsSize(drive, m_twips.value(drive).width(), tv::pixelsToTwips(drive->sizeHint().height(), dpi()));
    Form_Resize();
    show();
}

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

bool frmMain::Form_Load(const QString &argumentText)
{
    if (argumentText.toUpper() == QStringLiteral("/U")) {
        if (Ui::instance().question(nullptr, QStringLiteral("Tresvanで使用したレジストリを削除します"), kProgramName,
                                    true))
            SettingsStore::removeAll();
        return false;
    }
    m_loaded = true;
    m_common.strLzhName.clear();
    setWindowTitle(QStringLiteral("Tresvan for Win32"));
    btnUnall[2]->setVisible(true);
    Setting_Read(m_common);
    Font_Apply();
    restoreFrame();
    blnCancel = false;
    btnCancel->setEnabled(false);
    openSide(dlbDriveIn, dlbDirIn, m_common.Dir_In_Yuko ? m_common.Dir_In : m_common.OldDir_In);
    openSide(dlbDriveOut, dlbDirOut, m_common.Dir_Out_Yuko ? m_common.Dir_Out : m_common.OldDir_Out);
    m_common.strListPath.clear();
    Btn_Enable();
    showOutputFolder();
    FreeLabel_Upd();
    lstExec->clear();
    HiddnSet();
    return true;
}

void frmMain::restoreFrame()
{
    const double d = dpi();
    const double left = readTwips(QStringLiteral("Main_Left")).value_or(100);
    const double top = readTwips(QStringLiteral("Main_Top")).value_or(100);
    // A window has no size of 0 or less: such a value counts as missing.
    auto positive = [](std::optional<double> v) { return v && *v > 0 ? v : std::nullopt; };
    const double width = positive(readTwips(QStringLiteral("Main_Width"))).value_or(6400);
    const double height = positive(readTwips(QStringLiteral("Main_Height"))).value_or(6400);

    // Left, Top, Width and Height are the outer frame; Qt sizes the client area.
    const QSize extra = frameExtra();
    QRect frame(tv::twipsToPixels(left, d), tv::twipsToPixels(top, d), tv::twipsToPixels(width, d),
                tv::twipsToPixels(height, d));
    QList<QRect> screens;
    for (const QScreen *s : QGuiApplication::screens())
        screens.append(s->availableGeometry());
    frame = tv::placeOnScreens(frame, screens);
    move(frame.topLeft());
    resize(frame.size() - extra);
    // A window manager tells the frame's size only once it has taken the window: until then
    // the window is placed as if it had no frame, and fitted again when the size is known.
    m_fitPending = extra.isNull();

    // Maximising or minimising is asked of the window manager only once it has mapped the
    // window and the normal frame stands. Asked earlier, the request can reach the manager
    // before it manages the window, and a fit of the frame after it (a configure request on
    // the maximised window) makes the manager restore the window again.
    const std::optional<qint16> state = SettingsStore::readInt16(QStringLiteral("Main_WindowState"));
    if (state == 0)
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    else if (state == 1)
        m_pendingState = Qt::WindowMinimized;
    else if (state == 2)
        m_pendingState = Qt::WindowMaximized;

    if (m_fitPending || m_pendingState) {
        m_restoredFrame = frame;
        if (QWindow *window = windowHandle())
            window->installEventFilter(this);
        m_frameWatchTicks = 0;
        m_frameWatch->start();
    }
}

QSize frmMain::frameExtra() const
{
    // Asked of the window itself: the widget's copy of the frame is renewed only when it moves.
    const QWindow *window = windowHandle();
    const QMargins m = window ? window->frameMargins() : QMargins();
    return {m.left() + m.right(), m.top() + m.bottom()};
}

bool frmMain::restoring() const { return m_fitPending || m_fitAsked || m_pendingState || m_requestedState; }

bool frmMain::fitAnswered() const
{
    // The window system's reports still in flight after the fit: the manager's first placement
    // (before it maps the window) and its answer to the placement without the frame.
    const QWindow *window = windowHandle();
    if (!window)
        return true;
    const QRect client = window->geometry();
    if (client.marginsAdded(window->frameMargins()) == *m_restoredFrame)
        return true;
    // Anything else after the mapping is a later change, the user's or the manager's.
    return window->isExposed() && client != *m_restoredFrame;
}

bool frmMain::restoreHalfWay() const
{
    if (m_pendingState || m_requestedState || m_fitAsked)
        return true;
    // Mapped without a frame's size (no window manager yet), the window stands as placed and
    // may already have been moved; with the size known, the fit is due and not yet made.
    const QWindow *window = windowHandle();
    return m_fitPending && (!window || !window->isExposed() || !frameExtra().isNull());
}

void frmMain::settleRestore(bool timedOut)
{
    const QWindow *window = windowHandle();
    const bool mapped = window && window->isExposed();
    if (m_fitPending) {
        const QSize extra = frameExtra();
        const Qt::WindowStates changed = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
        if (!m_pendingState && (windowState() & changed)) {
            // The user or the window manager changed the state: a fit now would undo it.
            m_fitPending = false;
        } else if (!extra.isNull()) {
            m_fitPending = false;
            m_fitAsked = true;
            move(m_restoredFrame->topLeft());
            resize(m_restoredFrame->size() - extra);
        } else if (timedOut || (mapped && m_pendingState)) {
            // No frame to fit (no window manager, or one that does not tell its frame): the
            // window stays where it was placed, and a stored state is not kept waiting.
            m_fitPending = false;
        }
    }
    if (m_pendingState && !m_fitPending && mapped) {
        m_requestedState = m_pendingState;
        m_pendingState.reset();
        setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | *m_requestedState);
        // Its answer is waited for as long as the frame's size is.
        m_frameWatchTicks = 0;
        m_frameWatch->start();
        return;
    }
    if (timedOut) {
        // What the window system has not answered by now counts as refused: from here on the
        // window's own frame and state are kept. A state not asked for yet still waits for
        // the window to be mapped.
        m_fitPending = false;
        m_fitAsked = false;
        m_requestedState.reset();
    }
    if (timedOut || !restoring())
        m_frameWatch->stop();
}

bool frmMain::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        if (m_fitPending) {
            settleRestore(false);
        } else if (m_fitAsked && event->spontaneous() && fitAnswered()) {
            m_fitAsked = false;
            settleRestore(false);
        }
    }
    return handled;
}

void frmMain::openSide(DriveListBox *drive, DirListBox *dir, const QString &folder)
{
    const QString current = QString::fromStdString(drives::currentFolder());
    auto fallBack = [&] {
        drive->setDrive(current);
        dir->setPath(current);
    };
    if (!drive->setDrive(folder))
        fallBack();
    if (!dir->setPath(folder))
        fallBack();
}

void frmMain::showOutputFolder()
{
    strDirOutPath = Path_Long(dlbDirOut->path());
    if (!strDirOutPath.endsWith(QLatin1Char('\\')))
        strDirOutPath += QLatin1Char('\\');
    txbDirOutPath->setText(Path_Short(strDirOutPath));
}

void frmMain::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (!m_loaded)
        return;
    saveFrame();
    m_common.OldDir_In = dlbDirIn->path();
    m_common.OldDir_Out = dlbDirOut->path();
    Setting_Save(m_common);
}

void frmMain::saveFrame()
{
    const double d = dpi();
    // Closed before the window system has answered the restore (a signal right after the
    // start), the window has not reached the stored state and frame yet, and what it reports
    // is half way: the stored values still hold.
    Qt::WindowStates state = windowState();
    if (m_pendingState)
        state = *m_pendingState;
    else if (m_requestedState)
        state = *m_requestedState;
    const qint16 stateValue = state & Qt::WindowMinimized ? 1 : state & Qt::WindowMaximized ? 2 : 0;
    const QRect frame = restoreHalfWay() ? *m_restoredFrame : frameGeometry();
    SettingsStore::Batch batch;
    batch.writeInt16(QStringLiteral("Main_WindowState"), stateValue);
    batch.writeSingle(QStringLiteral("Main_Left"), static_cast<float>(tv::pixelsToTwips(frame.x(), d)));
    batch.writeSingle(QStringLiteral("Main_Top"), static_cast<float>(tv::pixelsToTwips(frame.y(), d)));
    batch.writeSingle(QStringLiteral("Main_Width"), static_cast<float>(tv::pixelsToTwips(frame.width(), d)));
    batch.writeSingle(QStringLiteral("Main_Height"), static_cast<float>(tv::pixelsToTwips(frame.height(), d)));
    batch.commit();
}

// ---------------------------------------------------------------------------------------------
// Navigation

void frmMain::dlbDriveIn_Change()
{
    // A drive that is not ready sends the list back to the folder's drive; that change runs
    // this handler again, nested, and reopens the folder the list was on.
    if (!dlbDirIn->setPath(dlbDriveIn->drive()))
        dlbDriveIn->setDrive(dlbDirIn->path());
}

void frmMain::dlbDriveOut_Change()
{
    if (!dlbDirOut->setPath(dlbDriveOut->drive()))
        dlbDriveOut->setDrive(dlbDirOut->path());
    FreeLabel_Upd();
}

void frmMain::dlbDirIn_Change()
{
    flbFileIn->setPath(dlbDirIn->path());
    Btn_Enable();
}

void frmMain::dlbDirOut_Change() { showOutputFolder(); }

void frmMain::dlbDrive_KeyPress(DirListBox *dir, int code)
{
    if (code == 13)
        dir->setFocus();
}

void frmMain::dlbDir_KeyPress(DirListBox *dir, int code)
{
    if (code == 13) {
        dir->setPath(dir->list(dir->listIndex()));
    } else if (code == 8) {
        const int above = dir->listIndex() - 1;
        if (above >= dir->topIndex())
            dir->setPath(dir->list(above));
    }
}

void frmMain::btnDirOutCopy_Click()
{
    dlbDriveOut->setDrive(dlbDriveIn->drive());
    dlbDirOut->setPath(dlbDirIn->path());
}

void frmMain::btnDirInCopy_Click()
{
    dlbDriveIn->setDrive(dlbDriveOut->drive());
    dlbDirIn->setPath(dlbDirOut->path());
}

// ---------------------------------------------------------------------------------------------

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        if (event->type() == QEvent::Expose && restoring() && windowHandle()->isExposed()) {
            // Mapped: the window manager has taken the window. Settled after the expose has
            // been handled, not inside it.
            QMetaObject::invokeMethod(this, [this] { settleRestore(false); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::WindowStateChange && m_requestedState &&
                   (windowHandle()->windowStates() & *m_requestedState)) {
            // The window system reports the state asked for: from now on the window's own
            // state is the one to keep.
            m_requestedState.reset();
            settleRestore(false);
        }
        return false;
    }
    if (watched == m_client && event->type() == QEvent::Resize) {
        Form_Resize();
    } else if (event->type() == QEvent::ShortcutOverride) {
        // Left unaccepted, the key goes on to the menu's shortcut instead of the control.
        const QKeySequence keys(static_cast<QKeyEvent *>(event)->keyCombination());
        for (const QAction *action : {mnuOpen, mnuSave, mnuSaveAs}) {
            if (action && action->shortcut() == keys) {
                event->ignore();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
