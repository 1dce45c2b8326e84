// The process heap between documents. The wizard loads one configuration after another (each
// gateway chosen, each Back and Next), and every document makes and frees hundreds of
// thousands of small blocks and a few large arrays. Left to itself, the C library hands the
// freed top of the heap back to the system whenever the document before was smaller (its
// release threshold follows the largest mapped block freed so far), so the next document
// faults every page in again: several times slower per entry than a fresh process.
#pragma once

namespace fl {

// Keeps freed heap memory for the next document: blocks below 32 MiB come from the heap
// (larger ones are mapped and returned at once), and the heap keeps up to 256 MiB free at
// its top. Idempotent; the first call applies it for the whole process.
void KeepHeapForReuse();

}  // namespace fl
