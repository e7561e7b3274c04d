// The main window's stored frame and state: restored at the start (in steps, as the window
// manager answers) and saved at the closing.
#include "ui/mainwin/frmMain.h"

#include "core/settings_store.h"
#include "core/mainwin_layout.h"
#include "core/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <optional>

namespace {

// Positions and sizes far beyond any screen are treated as missing: they come from a damaged
// store, and converting them to pixels would overflow.
constexpr double kLargestTwips = 1.0e7;

std::optional<double> readTwips(const QString &key) {
    const std::optional<float> value = SettingsStore::readSingle(key);
    if (!value || !std::isfinite(*value) || std::fabs(*value) > kLargestTwips)
        return std::nullopt;
    return *value;
}

} // namespace

void frmMain::restoreFrame() {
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

QSize frmMain::frameExtra() const {
    // Asked of the window itself: the widget's copy of the frame is renewed only when it moves.
    const QWindow *window = windowHandle();
    const QMargins m = window ? window->frameMargins() : QMargins();
    return {m.left() + m.right(), m.top() + m.bottom()};
}

bool frmMain::restoring() const {
    return m_fitPending || m_fitAsked || m_pendingState || m_requestedState;
}

bool frmMain::fitAnswered() const {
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

bool frmMain::restoreHalfWay() const {
    if (m_pendingState || m_requestedState || m_fitAsked)
        return true;
    // Mapped without a frame's size (no window manager yet), the window stands as placed and
    // may already have been moved; with the size known, the fit is due and not yet made.
    const QWindow *window = windowHandle();
    return m_fitPending && (!window || !window->isExposed() || !frameExtra().isNull());
}

void frmMain::settleRestore(bool timedOut) {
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

bool frmMain::event(QEvent *event) {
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

void frmMain::saveFrame() {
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
    batch.writeSingle(QStringLiteral("Main_Height"),
                      static_cast<float>(tv::pixelsToTwips(frame.height(), d)));
    batch.commit();
}
