// Compiled against one layer of the shell by the layer tests in CMakeLists.txt:
// it must compile only where that layer may see the toolkit.
#include <gtk/gtk.h>

int gtk_include_probe() { return GTK_MAJOR_VERSION; }
