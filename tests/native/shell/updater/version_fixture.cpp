// A program carrying a version note, built at several versions for the
// updater's tests (ZORVI_FIXTURE_VERSION; none when it is not set).
#include "shell/updater/version_note.h"

#ifdef ZORVI_FIXTURE_VERSION
ZORVI_VERSION_NOTE(ZORVI_FIXTURE_VERSION)
#endif

int main() { return 0; }
