#pragma once

namespace mardo {

// Marks the upper halves of the processor's AVX registers clean. Code of
// another library that used them and left them dirty (Qt's start-up does,
// on some processors) makes every SSE instruction after it wait on a merge
// with them: the readers' loops then ran at half speed in the window and
// not on the command line. Clearing costs a cycle; the readers do it for
// each piece they decode, since any event handled between two pieces may
// dirty the registers again. Nothing happens on processors without AVX.
void ClearUpperVectorRegisters();

} // namespace mardo
