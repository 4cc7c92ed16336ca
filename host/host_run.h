#pragma once
// The host program's whole run: window, application library, event loop. Returns the exit code.
int host_run(int argc, char** argv);
