/*
 * Sets up the surroundings the dialog tests share and a vendor library that only records. The
 * library's functions are plain C functions without an object argument, so they find their
 * SlowComApi through one global pointer. Each turns its arguments into a line of text and hands it
 * to Record, which also notes the calling thread. A test passes source() to the code under test
 * and afterwards compares calls() with the lines it expects.
 */
#include "dialog_fixture_support.h"

#include "core/cp1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QThread>

// The header declares dir before core, so the folder exists when its path is used here.
DialogFixture::DialogFixture()
    : core(std::make_unique<CoreContext>(dir.path(), QDir(dir.path()).filePath(QStringLiteral("settings")))) {
    core->log.gbUseLog = 1;
    core->log.LogInit(QStringLiteral("QelServer"));
    core->g.gsAppTitle = Text(9003);
    core->g.gsProgramName = Text(9003);
    core->messageBox = &box;
    core->busyPointer = &pointer;
    core->controls = &controls;
    owner.setObjectName(QStringLiteral("frmSrvMain"));
    owner.show();
}

// This runs before the members are destroyed, so waiting dialogs go while the context, boxes and
// owner still exist.
DialogFixture::~DialogFixture() {
    // Dialogs that closed delete themselves from the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {

// Holds one instance at a time. It is atomic because the test thread sets it and worker threads
// read it.
std::atomic<SlowComApi*> gCurrent{nullptr};

// The quotes keep empty arguments visible in a recorded line; a null pointer is recorded like an
// empty text.
QString Text(const char* text) { return QLatin1Char('"') + FromCp1252(QByteArray(text ? text : "")) + QLatin1Char('"'); }

int32_t Open(const char* port, const char* settings, const char* mode) {
    SlowComApi& api = SlowComApi::current();
    api.Record(QStringLiteral("Open(%1, %2, %3)").arg(Text(port), Text(settings), Text(mode)));
    // Set after the call is recorded, so a test that sees the flag also finds the Open line. No
    // lock is held during the wait below, so calls() stays usable meanwhile.
    api.openEntered = true;
    while (api.holdOpen) QThread::msleep(5);
    // Read only after the release, so a test can still choose the result while the call is held.
    return api.openResult;
}
int32_t Close(int32_t h) {
    SlowComApi::current().Record(QStringLiteral("Close(%1)").arg(h));
    return 1;
}
int32_t GetStatus(int32_t h, int32_t r) {
    SlowComApi::current().Record(QStringLiteral("GetStatus(%1, %2)").arg(h).arg(r));
    return SlowComApi::current().statusResult;
}
int32_t SetParameter(int32_t h, int32_t n, int32_t v) {
    SlowComApi::current().Record(QStringLiteral("SetParameter(%1, %2, %3)").arg(h).arg(n).arg(v));
    return 1;
}
int32_t LockParameters(int32_t h) {
    SlowComApi::current().Record(QStringLiteral("LockParameters(%1)").arg(h));
    return 1;
}
int32_t ServiceCommand(int32_t h, int32_t code, const char* input, char* reply, int32_t size) {
    // The caller gets an empty, terminated reply, provided that there is a buffer with room for
    // one byte.
    if (reply && size > 0) reply[0] = '\0';
    SlowComApi::current().Record(QStringLiteral("ServiceCommand(%1, %2, %3)").arg(h).arg(code).arg(Text(input)));
    return 1;
}
int32_t GetCounter(int32_t h, int32_t c, int32_t* v1, int32_t* v2, int32_t* v3, int32_t* v4, int32_t* v5) {
    for (int32_t* v : {v1, v2, v3, v4, v5})
        if (v) *v = 0;
    SlowComApi::current().Record(QStringLiteral("GetCounter(%1, %2)").arg(h).arg(c));
    return 1;
}
int32_t SetCounter(int32_t h, int32_t c, int32_t v, int32_t, int32_t, int32_t) {
    SlowComApi::current().Record(QStringLiteral("SetCounter(%1, %2, %3)").arg(h).arg(c).arg(v));
    return 1;
}
int32_t Init(int32_t h, const char* mode) {
    SlowComApi::current().Record(QStringLiteral("Init(%1, %2)").arg(h).arg(Text(mode)));
    return 1;
}
int32_t SendLayout(int32_t h, const char* path) {
    SlowComApi::current().Record(QStringLiteral("SendLayout(%1, %2)").arg(h).arg(Text(path)));
    return 1;
}
int32_t SendVariable(int32_t h, const char* text, int32_t count) {
    SlowComApi::current().Record(QStringLiteral("SendVariable(%1, %2, %3)").arg(h).arg(Text(text)).arg(count));
    return 1;
}
int32_t PrintLabel(int32_t h, int32_t count, const char* mode) {
    SlowComApi::current().Record(QStringLiteral("PrintLabel(%1, %2, %3)").arg(h).arg(count).arg(Text(mode)));
    return 1;
}

}  // namespace

// The table is filled by position. Close and LockParameters have the same signature, so swapping
// them would compile and go unnoticed.
SlowComApi::SlowComApi()
    : functions_{Open, Close, GetStatus, SetParameter, LockParameters, ServiceCommand, GetCounter,
                 SetCounter, Init, SendLayout, SendVariable, PrintLabel} {
    gCurrent = this;
}

SlowComApi::~SlowComApi() { gCurrent = nullptr; }

// The returned function refers to this object, which must therefore outlive every use of it.
ComApiSource SlowComApi::source() const {
    return [this]() -> const ComApiFunctions& { return functions_; };
}

// Needs a living SlowComApi, as the pointer is null without one.
SlowComApi& SlowComApi::current() { return *gCurrent.load(); }

void SlowComApi::Record(const QString& call) {
    // One lock covers both lists, so entry i of threads_ belongs to entry i of calls_.
    std::lock_guard lock(mutex_);
    calls_.append(call);
    threads_.append(std::this_thread::get_id());
}

QStringList SlowComApi::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

QList<std::thread::id> SlowComApi::threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

// A default click lands in the widget's centre, which can lie beyond the text of a wide box. For a
// height of 20 this one hits (6, 10), near the left edge.
void ClickBox(QWidget* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
