#pragma once
#include "printers/vendor_jobs.h"

// The vendor library as the dialogs call it: each call runs on a worker
// thread while the window's thread waits in a local event loop that takes no
// user input. The window keeps repainting and showing the busy pointer, no
// click or key reaches it until the call returns, and everything around the
// calls (texts, the log, message boxes) stays on the window's thread.
//
// The library's table holds plain C functions, so the library being called
// is kept in one place for the whole program: one dialog job runs at a time,
// which the disabled input guarantees.
ComApiSource OffThreadComApi(ComApiSource library);
