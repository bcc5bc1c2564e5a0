#pragma once
// The JSON reader's tables and buffers, which each thread keeps for its later reads: a
// queue's worker lets them go once it idles, the application's thread once it has read
// nothing for as long.

namespace qelt::JSONReaderTables {

// Whether the calling thread holds them now (tests).
bool held();

} // namespace qelt::JSONReaderTables
