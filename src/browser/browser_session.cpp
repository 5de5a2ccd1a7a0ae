/*
 * Builds a run's starting session from its command-line switches, and derives from session and run
 * options the brand key and scan options each listing uses; ScanOptionsOf takes its key from
 * BrandKeyOf, so both always agree on the key in force.
 */
#include "browser/browser_session.h"

#include "fileops/file_primitives.h"

namespace quirval::browser {

using brand::BrandKey;
using catalogue::ScanOptions;
using fileops::kCopyBufferWords;

BrowserSession StartingSession(const RunOptions& options) {
  BrowserSession session;
  session.recurse = options.recurse;
  session.brandedOnly = options.brandedOnly;
  session.brandableOnly = options.brandableOnly;
  // The copy buffer is made here once, kCopyBufferWords zero words, and kept for the whole run.
  session.copyBuffer.assign(kCopyBufferWords, 0);
  return session;
}

BrandKey BrandKeyOf(const BrowserSession& session, const RunOptions& options) {
  return BrandKey{session.scrambleBase, session.password, options.masterPassword, session.fileOffset};
}

ScanOptions ScanOptionsOf(const BrowserSession& session, const RunOptions& options) {
  ScanOptions scan;
  scan.recurse = session.recurse;
  scan.brandedOnly = session.brandedOnly;
  scan.brandableOnly = session.brandableOnly;
  scan.brandKey = BrandKeyOf(session, options);
  return scan;
}

}  // namespace quirval::browser
