// TPReport::EndDoc into the file named by FileName (kept apart from the rest of the report
// so that users of the in-memory EndDoc do not pull in file writing).

#include "base/file_write.h"
#include "pdf/preport.h"

namespace zol::pdf {

void TPReport::EndDoc() {
  if (!FDoc) throw EInvalidOperation("document is null..");
  // The document is written under a temporary name next to the file and renamed into
  // place when complete; on failure the temporary file is removed and any older file of
  // that name stays as it was.
  AtomicFile file(FFileName);
  TFileWriteStream out(file.stream(), FFileName);
  FDoc->SaveToStream(out);
  file.commit();
  Abort();
}

}  // namespace zol::pdf
