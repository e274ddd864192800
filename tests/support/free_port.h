#pragma once
#include <QHostAddress>
#include <QTcpServer>

// A loopback port that was free a moment ago: the system's choice for a
// listener that is closed again at once.
inline quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}
