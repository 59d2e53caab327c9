// Heap settings for a run that fills tens of megabytes with records and buffers.
#pragma once

namespace base {

// Freed blocks of up to 64 MB stay in the heap, and its next 64 MB are backed by huge pages
// where the system offers them on request.
void TuneHeap();

}  // namespace base
