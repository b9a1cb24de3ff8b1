// What each system does for an OutputFile (posix/output_file.cpp,
// windows/output_file.cpp); platform/output_file.cpp holds the rest.
#pragma once

#include <cstdio>
#include <string>

#include "platform/output_file.h"

namespace wt::output_file_system {

// Creates a new, empty temporary file beside `path` that nobody else can
// have opened, and yields its stream for writing; `temporary` is its name,
// left empty where the file has none yet. Its permission bits are
// OutputPermissionsFor(path, permission_source); as a replacement it also
// takes what output_file.h says of the file at `path`. Null, with nothing
// left behind, when it cannot be made or prepared; `cause` then says why
// where there is more to say than that the folder cannot be written.
std::FILE* CreateTemporaryBeside(const std::string& path, const char* permission_source,
                                 OutputRole role, std::string* temporary, std::string* cause);
// Syncs the flushed stream's bytes to the disk, closes it and puts the file
// at `path` in one step, replacing what is there. Closes the stream and
// removes the temporary whatever happens; false on any failure, with the
// destination as it was.
bool CommitTemporary(std::FILE* stream, const std::string& temporary, const std::string& path,
                     OutputRole role);
// Removes the temporary named so (empty: one without a name, gone once
// closed).
void RemoveTemporary(const std::string& temporary);

}  // namespace wt::output_file_system
