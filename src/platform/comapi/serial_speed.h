#pragma once
#include <termios.h>

#include <optional>

// The rates a printer's serial line can run at, as the terminal interface
// names them; the library and the printer simulator must agree on them.
namespace comapi_wire {
std::optional<speed_t> SerialSpeed(int baud);
}  // namespace comapi_wire
