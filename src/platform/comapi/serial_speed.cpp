/*
 * Maps a baud rate to its termios constant; a number outside the eight listed rates gives nullopt
 * rather than the nearest match.
 */
#include "platform/comapi/serial_speed.h"

namespace comapi_wire {

std::optional<speed_t> SerialSpeed(int baud) {
    switch (baud) {
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        default: return std::nullopt;
    }
}

}  // namespace comapi_wire
