// The Qt parts linked into the binary (tests, benchmarks, fuzz targets), which start their own
// application where they need one.
#include "platform/QtParts.h"
#include "platform/metafile/MetafilePaint.h"

namespace kw {

const TQtParts* QtParts(std::string*) {
  static const TQtParts Parts{.PaintMetafile = PaintMetafile};
  return &Parts;
}

}  // namespace kw
