/*
 * Opens a picture file for the codecs and turns each way opening can fail into a Status with a
 * short reason; sizes and reads go straight to the file.
 */
#include "app/picture_file_source.h"

namespace wt {

Status PictureFileSource::Open(const char* path) {
  if (file_.Open(path)) return Status::Ok();
  switch (file_.Failure()) {
    case OpenFailure::kNoSuchFile:
      return Status(StatusCode::kNotFound, "no such file");
    case OpenFailure::kPermissionDenied:
      return Status(StatusCode::kAccessDenied, "permission denied");
    case OpenFailure::kFolder:
      return Status(StatusCode::kNotAFile, "a folder");
    case OpenFailure::kNotAFile:
      return Status(StatusCode::kNotAFile, "not a regular file");
    // A failure without a reason of its own is reported as an access failure.
    case OpenFailure::kNone:
    case OpenFailure::kOther:
      break;
  }
  return Status(StatusCode::kAccessDenied, "cannot be opened");
}

}  // namespace wt
