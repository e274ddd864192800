#pragma once

// Chooses Qt's plain Unix event loop over its GLib one for this process; to
// be called before the application object is made. The GLib loop wakes
// itself through an eventfd every time a socket watch is switched on or off,
// which a client connection does at least twice for each request (reading
// paused and resumed around its handler): extra system calls and an extra
// pass of the loop per request.
// Nothing in the program needs GLib's loop. An explicit QT_NO_GLIB in the
// environment is left as it is.
void UsePlainEventLoop();
