#pragma once
#include "printers/vendor_jobs.h"

// The vendor library as the window's thread calls it (the dialogs' jobs, the
// check after a printer was saved, the serial re-configuration): each call
// runs on a worker thread while the window's thread waits in a local event
// loop that takes no user input. Sockets, timers and the components' events
// go on being handled, the window keeps repainting and showing the busy
// pointer, the window system's clicks and keys wait in the queue until the
// call returns, and everything around the calls (texts, the log, message boxes)
// stays on the window's thread.
//
// The library's table holds plain C functions, so the library being called
// is kept in one place for the whole program; every source the program makes
// hands out the same library, so a call that starts inside another one's
// wait finds the library it expects.
ComApiSource OffThreadComApi(ComApiSource library);
