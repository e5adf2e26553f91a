// zelfsGetVersion: the version this library was built as.
#include "zelfs.h"

extern "C" uint32_t ZELFS_CALL zelfsGetVersion(void) { return ZELFS_VERSION; }
