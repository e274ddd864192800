/*
 * Builds the main window and carries out what is asked of it through its two ports: window state,
 * pictures, captions and the state of the buttons. The lists and the status bar draw models held
 * by MainLists, so rows and panels change there and not here. Pictures come after construction:
 * loadResources() lends the views an image list that lives in the window, and unloadResources()
 * takes it back.
 */
#include "ui/main_window.h"

#include "core/core_context.h"
#include "printers/slots.h"
#include "server/main_lists.h"
#include "ui/captions.h"
#include "ui/main_window_views.h"
#include "ui/qt_translations.h"
#include "ui/tray_icon.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

// The order matters: the popup menu exists before the tray object that is given it, and
// setCentralWidget() comes before the key filter, which goes to the children centralWidget() has
// at that moment. A control added there later needs its own installEventFilter() for the window to
// see its keys first.
frmSrvMain::frmSrvMain(CoreContext& core, MainLists& lists, PrinterSlots& printers, MainWindowServices& services,
                       QWidget* parent)
    : QMainWindow(parent), core_(core), lists_(lists), printers_(printers), services_(services) {
    setObjectName(QStringLiteral("frmSrvMain"));
    setWindowTitle(QStringLiteral("##9003#Kevra - Printerserver"));
    resize(760, 520);

    menuBar()->setNativeMenuBar(false);
    CreateMenus();

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    lvwPrinter = new ReportView(central);
    lvwPrinter->setObjectName(QStringLiteral("lvwPrinter"));
    lvwJob = new ReportView(central);
    lvwJob->setObjectName(QStringLiteral("lvwJob"));
    printerPresenter_ = new ListPresenter(lists_.lvwPrinter, *lvwPrinter, this);
    jobPresenter_ = new ListPresenter(lists_.lvwJob, *lvwJob, this);
    ShowReportList(*lvwPrinter, lists_.lvwPrinter, *printerPresenter_);
    ShowReportList(*lvwJob, lists_.lvwJob, *jobPresenter_);
    column->addWidget(lvwPrinter, 2);
    column->addWidget(lvwJob, 3);

    auto* buttons = new QHBoxLayout;
    cmdService = new QPushButton(QStringLiteral("#£12103#Starta tjänst"), central);
    cmdDeleteJob = new QPushButton(QStringLiteral("#£12101#Radera jobb"), central);
    cmdDeleteAllJob = new QPushButton(QStringLiteral("#£12102#Radera ALLA jobb"), central);
    for (QPushButton* b : {cmdService, cmdDeleteJob, cmdDeleteAllJob}) {
        b->setEnabled(false);  // until start-up has a listener and a stopped service
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    setCentralWidget(central);

    panSB = new StatusBarView(lists_.panSB, this);
    statusBar()->addWidget(panSB, 1);
    // The window cannot be made narrower than the status bar's whole texts.
    connect(panSB, &StatusBarView::leastWidthChanged, this, [this](int width) {
        // A least width of 600 with a 13 pixel grip and margins of 2 makes 600 + 13 + 4 + 16 =
        // 633.
        const int grip = statusBar()->isSizeGripEnabled() ? statusBar()->style()->pixelMetric(QStyle::PM_SizeGripSize) : 0;
        setMinimumWidth(width + grip + 2 * statusBar()->layout()->contentsMargins().left() + 16);
    });

    mnuSTPopupSys = new QMenu(QStringLiteral("&SysTray"), this);
    mnuSTPopupRestore = mnuSTPopupSys->addAction(QStringLiteral("#£12098#&Återställ"));
    mnuSTPopupExit = mnuSTPopupSys->addAction(QStringLiteral("#£12099#&Avsluta"));
    mnuSTPopupSys->addSeparator();
    mnuSTPopupService = mnuSTPopupSys->addAction(QStringLiteral("#£12100#&Starta tjänst"));

    tray_ = new SystemTray(*this, *mnuSTPopupSys, core_.log, frmSrvResource_, this);

    connect(cmdService, &QPushButton::clicked, this, &frmSrvMain::serviceRequested);
    connect(cmdDeleteJob, &QPushButton::clicked, this, &frmSrvMain::cmdDeleteJob_Click);
    connect(cmdDeleteAllJob, &QPushButton::clicked, this, &frmSrvMain::cmdDeleteAllJob_Click);
    connect(mnuSTPopupService, &QAction::triggered, this, &frmSrvMain::serviceRequested);
    connect(mnuSTPopupExit, &QAction::triggered, this, &frmSrvMain::exitRequested);
    connect(mnuSTPopupRestore, &QAction::triggered, this, &frmSrvMain::restoreRequested);
    // Both ways to restore meet in the window's own signal, which then drives STRestore().
    // STRestore() must not emit SystemTray::restoreRequested, or the two would call each other
    // without end.
    connect(tray_, &SystemTray::restoreRequested, this, &frmSrvMain::restoreRequested);
    connect(this, &frmSrvMain::restoreRequested, tray_, &SystemTray::STRestore);

    // Key preview: the window sees the keys of its controls first. Double
    // clicks on the printer list arrive at its viewport.
    for (QWidget* control : centralWidget()->findChildren<QWidget*>()) control->installEventFilter(this);
}

// Members are destroyed before the child objects, so frmSrvResource_ is gone by the time the
// presenters and panSB are deleted.
frmSrvMain::~frmSrvMain() = default;

TrayPort& frmSrvMain::tray() { return *tray_; }

WindowState frmSrvMain::windowState() const {
    const Qt::WindowStates s = QMainWindow::windowState();
    // A window minimised from maximised can carry both flags; it counts as minimised.
    if (s & Qt::WindowMinimized) return WindowState::Minimized;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) return WindowState::Maximized;
    return WindowState::Normal;
}

void frmSrvMain::setWindowState(WindowState state) {
    // Other flags, such as WindowActive, are kept. Going from maximised to minimised drops the
    // maximised flag, so a caller who wants it back has to ask for Maximized.
    const Qt::WindowStates rest = QMainWindow::windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    switch (state) {
    case WindowState::Normal: QMainWindow::setWindowState(rest); break;
    case WindowState::Minimized: QMainWindow::setWindowState(rest | Qt::WindowMinimized); break;
    case WindowState::Maximized: QMainWindow::setWindowState(rest | Qt::WindowMaximized); break;
    }
}

void frmSrvMain::loadResources() {
    frmSrvResource_.Form_Load(printers_);
    // The program's own picture, large and small, for this window and, as the
    // program's icon, for every dialog, message box and the About box.
    QIcon icon(frmSrvResource_.imlPicture32.picture(1));
    icon.addPixmap(frmSrvResource_.imlPicture16.picture(1));
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
    // jobPresenter_ is given no images, so the job list shows no pictures.
    printerPresenter_->setImages(&frmSrvResource_.imlPicture16);
    panSB->setImages(&frmSrvResource_.imlPicture16);
}

// ImageList has no signals: it is setImages(nullptr) that makes the views redraw without their
// pictures.
void frmSrvMain::unloadResources() {
    printerPresenter_->setImages(nullptr);
    panSB->setImages(nullptr);
    frmSrvResource_.Form_Unload();
}

void frmSrvMain::SetCaptions() {
    // Loaded only while the catalogue is empty, so a repeated call does not replace it.
    if (qtTexts_.isEmpty()) LoadQtTranslations(qtTexts_, core_.texts.LangTextsCode());
    ::SetCaptions(this, core_.texts);
}

ListGeometry frmSrvMain::listGeometry() const {
    // Before the window is first shown its layout has not run yet.
    if (QLayout* l = layout()) l->activate();
    // The outer layout has run by now and given the central widget the size that this one shares
    // out.
    if (QLayout* l = centralWidget()->layout()) l->activate();
    const QWidget& w = *this;
    // At 96 dpi a pixel is 15 twips: a list 9 pixels in from the edge and 740 wide gives 135 and
    // 11100.
    return ListGeometry{PixelsToTwips(w, lvwPrinter->mapTo(centralWidget(), QPoint(0, 0)).x()),
                        PixelsToTwips(w, lvwPrinter->width()), PixelsToTwips(w, lvwJob->width())};
}

void frmSrvMain::setServiceCaption(const QString& caption) {
    cmdService->setText(caption);
    mnuSTPopupService->setText(caption);
}

void frmSrvMain::setServiceEnabled(bool enabled) { cmdService->setEnabled(enabled); }

// lvwJob_KeyDown() asks cmdDeleteJob whether it is enabled, so this also switches the Delete key
// of the job list.
void frmSrvMain::setJobDeleteEnabled(bool enabled) {
    cmdDeleteJob->setEnabled(enabled);
    cmdDeleteAllJob->setEnabled(enabled);
}

// A state set through setWindowState() comes through here as well. tray_ is made late in the
// constructor, so the state must not be changed there before it exists.
void frmSrvMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // While a dialog has the window disabled, minimising does not hide it.
    if (event->type() == QEvent::WindowStateChange && isEnabled()) tray_->STResize();
}

void frmSrvMain::closeEvent(QCloseEvent* event) {
    // Closing never ends the program: a window in its normal state goes to
    // the notification area. The program ends through its own quit.
    tray_->STHide();
    // The event arrives accepted; left so, Qt would go on to hide the window itself.
    event->ignore();
}
