// A program with a version record of its own (3.1.12.845) for the tests of
// the file-version reader.
#include "platform/FileVersion.h"

HX_DEFINE_FILE_VERSION(3, 1, 12, 845);

int main() { return 0; }
