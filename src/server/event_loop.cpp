/*
 * Sets an environment variable; even an empty QT_NO_GLIB counts as set.
 */
#include "server/event_loop.h"

#include <QByteArray>
#include <QtGlobal>

void UsePlainEventLoop() {
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", QByteArray("1"));
}
