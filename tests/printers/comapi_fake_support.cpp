/*
 * Stands in for the vendor library with plain functions that write down each call and answer it
 * from the fake's script. The constructor makes the fake the current one and fills its function
 * table; code under test reaches the table through source(). Each function builds its call line
 * and passes it to Record, which finds the fake through current(), notes the call and its thread,
 * and looks up the answer. The destructor gives the place back to the fake that was current
 * before.
 */
#include "comapi_fake_support.h"

#include "core/cp1252.h"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace {

// Atomic because a worker thread may look up the fake too; this covers the pointer alone, not the
// lists and counters behind it.
std::atomic<ComApiFake*> currentFake = nullptr;

// A null pointer is written as "<null>", so a call line can show it without reading through it.
QString Quoted(const char* text) {
    return QLatin1Char('"') + FromCp1252(QByteArray(text == nullptr ? "<null>" : text)) +
           QLatin1Char('"');
}

// Turns numbers into texts for the arg() overload that fills all places in one pass. With chained
// arg() calls, a %1 inside a printer text would be taken for a place to fill.
QString Number(qint32 n) { return QString::number(n); }

// Notes the call before looking up its answer, so calls scripted to fail are recorded too.
qint32 Record(const QString& call, qint32 fallback) {
    ComApiFake& fake = ComApiFake::current();
    fake.calls.append(call);
    fake.onWindowThread += std::this_thread::get_id() == fake.windowThread ? 1 : 0;
    fake.threads.insert(static_cast<long>(::gettid()));
    return fake.reply(call, fallback);
}

int32_t FakeOpen(const char* port, const char* settings, const char* mode) {
    ComApiFake& fake = ComApiFake::current();
    const QString call = QStringLiteral("Open(%1, %2, %3)").arg(Quoted(port), Quoted(settings), Quoted(mode));
    const qint32 handle = Record(call, fake.nextHandle);
    // A scripted handle moves the count on: after 7 the next Open gives 8. An answer below 1 is a
    // failed open and uses up no number.
    if (handle >= 1) fake.nextHandle = handle + 1;
    return handle;
}

int32_t FakeClose(int32_t handle) { return Record(QStringLiteral("Close(%1)").arg(handle), 1); }

int32_t FakeGetStatus(int32_t handle, int32_t request) {
    return Record(QStringLiteral("GetStatus(%1, %2)").arg(handle).arg(request), 0);
}

int32_t FakeSetParameter(int32_t handle, int32_t number, int32_t value) {
    return Record(QStringLiteral("SetParameter(%1, %2, %3)").arg(handle).arg(number).arg(value), 1);
}

int32_t FakeLockParameters(int32_t handle) {
    return Record(QStringLiteral("LockParameters(%1)").arg(handle), 1);
}

int32_t FakeServiceCommand(int32_t handle, int32_t code, const char* input, char* reply,
                           int32_t replySize) {
    // Fill the whole buffer the caller claims to have, so that a buffer
    // smaller than its stated size shows up under the address sanitizer.
    if (reply != nullptr && replySize > 0) {
        std::memset(reply, 'r', static_cast<size_t>(replySize - 1));
        reply[replySize - 1] = '\0';
    }
    return Record(QStringLiteral("ServiceCommand(%1, %2, %3, %4)")
                      .arg(Number(handle), Number(code), Quoted(input), Number(replySize)),
                  1);
}

int32_t FakeGetCounter(int32_t handle, int32_t counter, int32_t* v1, int32_t* v2, int32_t* v3,
                       int32_t* v4, int32_t* v5) {
    // The five values are written whatever result is scripted, so a test can pair a failure code
    // with filled outputs. All five pointers must be valid.
    const qint32* values = ComApiFake::current().counter;
    *v1 = values[0];
    *v2 = values[1];
    *v3 = values[2];
    *v4 = values[3];
    *v5 = values[4];
    return Record(QStringLiteral("GetCounter(%1, %2)").arg(handle).arg(counter), 1);
}

int32_t FakeSetCounter(int32_t handle, int32_t counter, int32_t value, int32_t a1, int32_t a2,
                       int32_t a3) {
    return Record(QStringLiteral("SetCounter(%1, %2, %3, %4, %5, %6)")
                      .arg(Number(handle), Number(counter), Number(value), Number(a1), Number(a2),
                           Number(a3)),
                  1);
}

int32_t FakeInit(int32_t handle, const char* mode) {
    return Record(QStringLiteral("Init(%1, %2)").arg(Number(handle), Quoted(mode)), 1);
}

int32_t FakeSendLayout(int32_t handle, const char* path) {
    return Record(QStringLiteral("SendLayout(%1, %2)").arg(Number(handle), Quoted(path)), 1);
}

int32_t FakeSendVariable(int32_t handle, const char* text, int32_t count) {
    return Record(
        QStringLiteral("SendVariable(%1, %2, %3)").arg(Number(handle), Quoted(text), Number(count)), 1);
}

int32_t FakePrintLabel(int32_t handle, int32_t count, const char* mode) {
    return Record(
        QStringLiteral("PrintLabel(%1, %2, %3)").arg(Number(handle), Number(count), Quoted(mode)), 1);
}

}  // namespace

// Remembers the fake it displaces, so fakes may nest as long as they are destroyed in reverse
// order.
ComApiFake::ComApiFake() : previous_(currentFake) {
    currentFake = this;
    functions.Printer_Open = FakeOpen;
    functions.Printer_Close = FakeClose;
    functions.Printer_GetStatus = FakeGetStatus;
    functions.Printer_SetParameter = FakeSetParameter;
    functions.Printer_LockParameters = FakeLockParameters;
    functions.Printer_ServiceCommand = FakeServiceCommand;
    functions.Printer_GetCounter = FakeGetCounter;
    functions.Printer_SetCounter = FakeSetCounter;
    functions.Printer_Init = FakeInit;
    functions.Printer_SendLayout = FakeSendLayout;
    functions.Printer_SendVariable = FakeSendVariable;
    functions.Printer_PrintLabel = FakePrintLabel;
}

ComApiFake::~ComApiFake() { currentFake = previous_; }

// Returns the live table by reference, so an entry a test empties later is seen at the next use.
// The function holds this and must not outlive the fake.
ComApiSource ComApiFake::source() const {
    return [this]() -> const ComApiFunctions& { return functions; };
}

// Throws when a library function is called with no fake alive, rather than following a null
// pointer.
ComApiFake& ComApiFake::current() {
    if (currentFake == nullptr) throw std::logic_error("no ComApiFake in use");
    return *currentFake;
}
