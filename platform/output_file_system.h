// What each system does for an OutputFile (posix/output_file.cpp,
// windows/output_file.cpp); platform/output_file.cpp holds the rest.
#pragma once

#include <cstdio>
#include <string>

namespace wt::output_file_system {

// Creates a new, empty temporary file beside `path` that nobody else can
// have opened, its name in `temporary`, and yields its stream for writing;
// null (and nothing left behind) when it cannot be made. `failed` becomes
// true when the file was made but could not be prepared fully.
// Its permission bits are OutputPermissionsFor(path, permission_source).
std::FILE* CreateTemporaryBeside(const std::string& path, const char* permission_source,
                                 std::string* temporary, bool* failed);
// Puts the flushed stream's bytes on the disk.
bool SyncToDisk(std::FILE* stream);
// Replaces the destination with the closed temporary in one step.
bool MoveOverDestination(const std::string& temporary, const std::string& path);
// Removes the temporary.
void RemoveTemporary(const std::string& temporary);

}  // namespace wt::output_file_system
