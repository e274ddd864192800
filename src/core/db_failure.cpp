/*
 * Rethrows the exception being handled and sorts it by type into a number and description, which
 * both text functions share.
 */
#include "core/db_failure.h"

#include "core/error.h"
#include "platform/db/db_error.h"

#include <exception>
#include <new>

namespace {
Failure Caught() {
    try {
        // With no exception in flight, this bare throw ends the program; Failure is caught before
        // its base std::exception to keep its own number.
        throw;
    } catch (const Failure& e) {
        return {e.number(), e.description()};
    } catch (const db::DbError& e) {
        return {e.number(), e.description()};
    } catch (const std::bad_alloc&) {
        return {7, QStringLiteral("Out of memory")};
    } catch (const std::exception& e) {
        return {51, QStringLiteral("Internal error: ") + QString::fromLocal8Bit(e.what())};
    } catch (...) {
        return {51, QStringLiteral("Internal error")};
    }
}
}  // namespace

QString CaughtErrorText() { return Caught().text(); }

QString CaughtErrorDescription() { return Caught().description(); }
