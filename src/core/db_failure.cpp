#include "core/db_failure.h"

#include "core/error.h"
#include "platform/db/db_error.h"

#include <exception>
#include <new>

QString CaughtErrorText() {
    try {
        throw;
    } catch (const Failure& e) {
        return e.text();
    } catch (const db::DbError& e) {
        return QString::number(e.number()) + QLatin1Char(' ') + e.description();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("7 Out of memory");
    } catch (const std::exception& e) {
        return QStringLiteral("51 Internal error: ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("51 Internal error");
    }
}
