#pragma once
// The receive window to assistive technology (screen readers): read-only, multi-line text whose
// value is the end of what was received, with the text interface (the text as shown, the caret,
// the selection, scrolling a part into view).
//
// Offsets past what an int holds are not reachable, and a read gives at most a megabyte of
// characters. What arrives is told by ReceiveView::AnnounceAppended, one event per repaint at
// most. Does not: let a reader change the text.

// Has assistive technology given the object above for every ReceiveView; the first call does it,
// later ones do nothing.
void InstallReceiveViewAccessible();
