// A new file on Windows takes the access rules of its folder, as a copy
// would, and MoveFileExW keeps those of the file it writes: there are no
// bits to decide.
#include "platform/output_permissions.h"

namespace wt {

unsigned OutputPermissionsFor(const char*, const char*) { return 0666; }

}  // namespace wt
