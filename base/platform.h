#pragma once

#include <QString>
#include <optional>

namespace vantrel {

// What the operating system offers beyond Qt, in one place: each call does
// its work where the system has it and nothing elsewhere.

// Lowers the calling thread's priority so that the board's threads come
// first: at nice 10 it gets about a tenth of a core that one of theirs wants
// too. An idle-priority thread (SCHED_IDLE, QThread::IdlePriority) would be
// starved by any other program's work instead, and an ordinary user can take
// a thread out of SCHED_IDLE no more than lower its nice value again.
// QThread's other priorities do nothing under the ordinary policy. Linux
// only (elsewhere nice values are the whole process's).
void LowerThisThreadPriority();

// Why this process may not read and write the existing file at `file`, in
// the system's words ("Permission denied"); nothing when it may, or where
// the system cannot tell before a try.
std::optional<QString> NoReadWriteAccess(const QString& file);
// Why this process may not make a file in `folder`; nothing when it may, or
// where the system cannot tell before a try.
std::optional<QString> NoCreateAccess(const QString& folder);

// Where $VANTREL_FIRST_PAINT_FD names an open descriptor (a benchmark's
// pipe), writes one line to it, the CLOCK_MONOTONIC time in nanoseconds, and
// closes it. Does nothing without the variable.
void TellFirstPaint();

} // namespace vantrel
